#include "host_options.h"

#include <string>
#include <string_view>

#include "exit_status.h"
#include "failure_log.h"
#include "usage_screen.h"
#include "version.h"

namespace text {
namespace {

// The text goes out as it stands and standard output is closed; a failed write, or a failed
// close (which may hide one), is reported as the run's failures are, and fails the run.
int print_to_standard_output(Dos& dos, const std::string& text) {
  FailureLog failures;
  const Transfer sent = dos.write(kStandardOutput, text.data(), text.size());
  if (sent.count < text.size()) {
    failures.add("write", kStandardOutputName, failure_cause(dos, sent.error, sent.failed));
  }
  if (const int error = dos.close(kStandardOutput); error != 0) {
    failures.add("write", kStandardOutputName, dos.describe(error));
  }
  if (failures.empty()) return kExitSuccess;
  const std::string message = failures.line(0) + "\n";
  dos.write(kStandardError, message.data(), message.size());
  return kExitFailure;
}

constexpr std::string_view kHostOptions =
    "\n"
    "Options of this host, before the letters (without them nothing changes):\n"
    "  --unix          write Unix text: LF line ends, no end-of-file mark; it counts\n"
    "                  as an instruction, so 'text --unix IN OUT' needs no letters\n"
    "  --utf8          with --unix: write the bytes above 127 as UTF-8\n"
    "  --codepage N    the text's code page (default 437): u and s change the case\n"
    "                  of its accented letters too, --utf8 decodes by it\n"
    "  --in-place      text --in-place [OPTIONS] -LETTERS FILE...: convert each FILE\n"
    "                  into a temporary file beside it and put it in its place\n"
    "                  (locked while written, synced, mode, owner and group kept)\n"
    "  --backup[=SUF]  with --in-place: keep the old file as FILE plus SUF (~)\n"
    "  --keep-date     with --in-place: keep the file's modification time\n"
    "  --force         with --in-place: convert files with more than one hard link\n"
    "                  and files that look binary\n"
    "  --follow-symlinks  with --in-place: convert the file a symbolic link names\n"
    "  -h, --help      show this text and exit (-h alone)\n"
    "  --version       show the version and exit\n"
    "  --              end the options: the letters and the names follow (in place,\n"
    "                  also after the letters: only files follow)\n"
    "Where the options and the letters stand, a word with two dashes that is none\n"
    "of these is refused; in a name's place any name is taken.\n"
    "Exit status: 0 done; 1 the usage screen, a file not opened, read or written\n"
    "(in place: a file skipped or not converted); 2 a host option used wrongly\n"
    "or unknown.\n";

}  // namespace

std::string help_text() {
  return usage_text() + std::string(kHostOptions);
}

int report_usage_error(Dos& dos, std::string_view problem) {
  const std::string line = std::string(kHostLinePrefix) + std::string(problem) + " (see --help)\n";
  dos.write(kStandardError, line.data(), line.size());
  return kExitUsage;
}

std::string version_text() {
  return std::string("text ") + kVersion + "\n" + "part of " + kPackageName + " " +
         kReleaseVersion + "\n" + "Copyright (c) 2026 the mergeloom and text authors.\n" +
         "MIT License: " + kLicencePath + "\n";
}

std::optional<int> run_host_option(Dos& dos, const HostSettings& settings,
                                   std::span<const char* const> words) {
  const bool short_help = settings.words == 0 && words.size() == 1 &&
                          std::string_view(words.front()) == kShortHelpOption;
  if (settings.help || short_help) return print_to_standard_output(dos, help_text());
  if (settings.version) return print_to_standard_output(dos, version_text());
  return std::nullopt;
}

}  // namespace text
