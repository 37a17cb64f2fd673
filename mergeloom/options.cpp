#include "options.h"

#include "version.h"

namespace mergeloom {

namespace {

constexpr std::string_view kDriveOption = "--drive";
constexpr std::string_view kDriveOptionWithValue = "--drive=";

bool is_drive_letter(char c) {
  return (c >= 'A' && c <= 'Y') || (c >= 'a' && c <= 'y');
}

// "X=DIR": fills `options` or sets its error.
void add_drive(std::string_view mapping, Options& options) {
  if (mapping.size() < 3 || mapping[1] != '=' || !is_drive_letter(mapping[0])) {
    options.action = Options::Action::kError;
    options.error = "--drive wants X=DIR with a drive letter A to Y and a directory, not '" +
                    std::string(mapping) + "'";
    return;
  }
  options.drives.emplace_back(mapping[0], std::string(mapping.substr(2)));
}

}  // namespace

Options parse_options(const std::vector<std::string_view>& arguments) {
  Options options;
  bool help = false;
  bool version = false;
  for (std::size_t i = 0; i < arguments.size() && options.action != Options::Action::kError; ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--help") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else if (argument == kDriveOption) {
      if (i + 1 == arguments.size()) {
        options.action = Options::Action::kError;
        options.error = "--drive wants X=DIR";
      } else {
        add_drive(arguments[++i], options);
      }
    } else if (argument.starts_with(kDriveOptionWithValue)) {
      add_drive(argument.substr(kDriveOptionWithValue.size()), options);
    } else {
      options.action = Options::Action::kError;
      options.error = "unknown argument '" + std::string(argument) + "' (see --help)";
    }
  }
  if (options.action == Options::Action::kError) return options;
  if (help) {
    options.action = Options::Action::kHelp;
  } else if (version) {
    options.action = Options::Action::kVersion;
  }
  return options;
}

std::string help_text() {
  return "Usage: mergeloom [--drive X=DIR]...\n"
         "Converts a database (NAME.HDR naming the fields and their lengths, NAME.DTA holding\n"
         "the fixed-length records) into a merge file NAME.WP, on a 25x80 text screen.\n"
         "\n"
         "  --drive X=DIR  drive letter X (A to Y, either case) stands for directory DIR;\n"
         "                 every drive not mapped stands for the current directory\n"
         "  --help         show this text and exit\n"
         "  --version      show the version and exit\n"
         "\n"
         "On a terminal (at least 80 columns and 25 rows) the screen is drawn and keys are read\n"
         "as typed. Otherwise the keys are the bytes of standard input (CR, LF or CR LF is one\n"
         "Enter; the end of the input is Ctrl-Break), and at every wait for a key or an answer,\n"
         "and at the end, the whole screen is printed to standard output: a line holding a form\n"
         "feed, then the 25 rows as UTF-8 text.\n"
         "\n"
         "Exit status: 0 after the completion report; 1 after an error report that ends the\n"
         "program; 130 after Ctrl-Break (Ctrl-C, or the end of scripted input); 2 for a bad\n"
         "command line or a terminal that cannot be used.\n";
}

// The licence line that --version prints after the version.
constexpr const char* kLicenceLine =
    "Copyright (c) 2026 the mergeloom and text authors. MIT License: see the LICENSE file.\n";

std::string version_text() {
  return std::string("mergeloom ") + kVersion + "\n" + kLicenceLine;
}

}  // namespace mergeloom
