/*
 * Answers the requests that end a run before any text is handled: help, version and a wrongly used
 * option. run_host_option picks the text, and print_to_standard_output sends it and turns the
 * result into an exit status. report_usage_error stands apart, writing its one line to standard
 * error.
 */
#include "host_options.h"

#include <string>
#include <string_view>

#include "exit_status.h"
#include "failure_log.h"
#include "help_entry.h"
#include "usage_screen.h"
#include "version.h"

namespace text {
namespace {

// The text goes out as it stands and standard output is closed; a failed write, or a failed
// close (which may hide one), is reported as the run's failures are, and fails the run.
int print_to_standard_output(Dos& dos, const std::string& text) {
  FailureLog failures;
  const Transfer sent = dos.write(kStandardOutput, text.data(), text.size());
  // A short count fails the run even when the system reports no error.
  if (sent.count < text.size()) {
    failures.add("write", kStandardOutputName, failure_cause(dos, sent.error, sent.failed));
  }
  // The close is logged under the verb "write" too, so after a failed write the log takes it as a
  // duplicate and the first cause stands.
  if (const int error = dos.close(kStandardOutput); error != 0) {
    failures.add("write", kStandardOutputName, dos.describe(error));
  }
  if (failures.empty()) return kExitSuccess;
  // Both adds share one key, so the log holds one line at most and line(0) is the whole report.
  const std::string message = failures.line(0) + "\n";
  dos.write(kStandardError, message.data(), message.size());
  return kExitFailure;
}

// The help's entries begin their descriptions at this column.
constexpr std::size_t kHelpIndent = 18;

constexpr std::string_view kHostOptionsTitle =
    "\n"
    "Options of this host, before the letters (without them nothing changes):\n";
constexpr std::string_view kEndOfOptionsHelp =
    "end the options: the letters and the names follow (in place, also after the letters: only "
    "files follow)";
constexpr std::string_view kHostOptionsEnd =
    "Where the options and the letters stand, a word with two dashes that is none\n"
    "of these is refused; in a name's place any name is taken.\n"
    "Exit status: 0 done; 1 the usage screen, a file not opened, read or written\n"
    "(in place: a file skipped or not converted); 2 a host option used wrongly\n"
    "or unknown.\n";

// An option as its entry shows it: "-h, --help", "--codepage N", "--backup[=SUF]".
std::string shown_option(const HostOptionRow& row) {
  std::string shown = row.short_name.empty() ? "" : std::string(row.short_name) + ", ";
  shown += row.name;
  // A required value follows after a space, an optional one in brackets with its equals sign; any
  // other row shows its names alone.
  if (row.value == HostOptionRow::Value::kRequired) shown += " " + std::string(row.argument);
  if (row.value == HostOptionRow::Value::kOptional) {
    shown += "[=" + std::string(row.argument) + "]";
  }
  return shown;
}

std::string host_options_help() {
  std::string out(kHostOptionsTitle);
  // The entries come from the table, so a row added there appears here by itself; the
  // end-of-options mark is added separately below.
  for (const HostOptionRow& row : host_option_table()) {
    out += dostools::help_entry(shown_option(row), row.help, kHelpIndent);
  }
  out += dostools::help_entry(kEndOfOptions, kEndOfOptionsHelp, kHelpIndent);
  return out + std::string(kHostOptionsEnd);
}

}  // namespace

std::string help_text() {
  return usage_text() + host_options_help();
}

// Returns 2 whether or not the message could be written.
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
  // The short help option counts only as the sole word with settings.words at 0; with a second
  // word beside it, this test fails.
  const bool short_help = settings.words == 0 && words.size() == 1 &&
                          std::string_view(words.front()) == kShortHelpOption;
  // Help is tested first, so it wins when both help and version are set.
  if (settings.help || short_help) return print_to_standard_output(dos, help_text());
  if (settings.version) return print_to_standard_output(dos, version_text());
  // An empty result means nothing was printed here, which differs from status 0, a text printed in
  // full.
  return std::nullopt;
}

}  // namespace text
