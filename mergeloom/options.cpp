#include "options.h"

#include <optional>
#include <utility>

#include "version.h"

namespace mergeloom {

namespace {

constexpr std::string_view kDriveOption = "--drive";
constexpr std::string_view kBatchOption = "--batch";
constexpr std::string_view kOutputDirOption = "--output-dir";
constexpr std::string_view kFormatOption = "--format";
constexpr std::string_view kEndOfOptions = "--";
constexpr std::string_view kSeeHelp = " (see --help)";

bool is_drive_letter(char c) {
  return (c >= 'A' && c <= 'Y') || (c >= 'a' && c <= 'y');
}

void refuse(Options& options, std::string message) {
  options.action = Options::Action::kError;
  options.error = std::move(message) + std::string(kSeeHelp);
}

// "X=DIR": fills `options` or sets its error.
void add_drive(std::string_view mapping, Options& options) {
  if (mapping.size() < 3 || mapping[1] != '=' || !is_drive_letter(mapping[0])) {
    refuse(options, "--drive wants X=DIR with a drive letter A to Y and a directory, not '" +
                        std::string(mapping) + "'");
    return;
  }
  options.drives.emplace_back(mapping[0], std::string(mapping.substr(2)));
}

// "--name VALUE" or "--name=VALUE": the value, taking the next argument when it is needed;
// no value when the argument is another option. `wanted` says what the value is, for the
// message when it is missing.
std::optional<std::string_view> option_value(std::string_view name, std::string_view wanted,
                                             const std::vector<std::string_view>& arguments,
                                             std::size_t& i, Options& options) {
  const std::string_view argument = arguments[i];
  if (argument == name) {
    if (i + 1 == arguments.size()) {
      refuse(options, std::string(name) + " wants " + std::string(wanted));
      return std::string_view();
    }
    return arguments[++i];
  }
  if (argument.size() > name.size() && argument.starts_with(name) && argument[name.size()] == '=') {
    return argument.substr(name.size() + 1);
  }
  return std::nullopt;
}

void set_format(std::string_view value, BatchRequest& batch, Options& options) {
  if (value == "wp") {
    batch.format = BatchRequest::Format::kMergeFile;
  } else if (value == "csv") {
    batch.format = BatchRequest::Format::kCsv;
  } else {
    refuse(options, "--format wants wp or csv, not '" + std::string(value) + "'");
  }
}

// The batch options and the databases, once every argument has been read.
void check_batch(bool batch, bool append, bool replace, bool batch_option, Options& options) {
  if (options.action == Options::Action::kError) return;
  if (!batch) {
    if (batch_option)
      refuse(options,
             "--output-dir, --format, --append, --replace and --quiet go with --batch: did you "
             "mean --batch?");
    return;
  }
  if (!options.drives.empty()) {
    refuse(options, "--drive is for the dialog; --batch takes host paths");
  } else if (append && replace) {
    refuse(options, "--append and --replace exclude each other");
  } else if (options.batch.databases.empty()) {
    refuse(options, "--batch wants at least one DATABASE");
  } else {
    options.batch.existing = append    ? BatchRequest::Existing::kAppend
                             : replace ? BatchRequest::Existing::kReplace
                                       : BatchRequest::Existing::kRefuse;
    options.action = Options::Action::kBatch;
  }
}

}  // namespace

Options parse_options(const std::vector<std::string_view>& arguments) {
  Options options;
  bool help = false;
  bool version = false;
  bool batch = false;
  bool append = false;
  bool replace = false;
  bool batch_option = false;  // any option that only batch mode takes
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size() && options.action != Options::Action::kError; ++i) {
    const std::string_view argument = arguments[i];
    if (options_ended || !argument.starts_with("-") || argument == "-") {
      if (!batch) {
        refuse(options, "unknown argument '" + std::string(argument) + "': did you mean --batch?");
      } else {
        options.batch.databases.emplace_back(argument);
      }
    } else if (argument == kEndOfOptions) {
      options_ended = true;
    } else if (argument == "--help" || argument == "-h") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else if (argument == kBatchOption) {
      batch = true;
    } else if (argument == "--append") {
      append = batch_option = true;
    } else if (argument == "--replace") {
      replace = batch_option = true;
    } else if (argument == "--quiet") {
      options.batch.quiet = batch_option = true;
    } else if (auto dir = option_value(kOutputDirOption, "a directory", arguments, i, options)) {
      options.batch.output_dir = std::string(*dir);
      batch_option = true;
      if (dir->empty() && options.action != Options::Action::kError) {
        refuse(options, "--output-dir wants a directory");
      }
    } else if (auto format = option_value(kFormatOption, "wp or csv", arguments, i, options)) {
      if (options.action != Options::Action::kError) set_format(*format, options.batch, options);
      batch_option = true;
    } else if (auto mapping = option_value(kDriveOption, "X=DIR", arguments, i, options)) {
      if (options.action != Options::Action::kError) add_drive(*mapping, options);
    } else {
      refuse(options, "unknown argument '" + std::string(argument) + "'");
    }
  }
  check_batch(batch, append, replace, batch_option, options);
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
         "       mergeloom --batch [--output-dir DIR] [--format wp|csv]\n"
         "                 [--append | --replace] [--quiet] DATABASE...\n"
         "Converts a database (NAME.HDR naming the fields and their lengths, NAME.DTA\n"
         "holding the fixed-length records) into a merge file NAME.WP, on a 25x80 text\n"
         "screen, or with --batch straight from the command line.\n"
         "\n"
         "  --drive X=DIR  drive letter X (A to Y, either case) stands for directory DIR;\n"
         "                 every drive not mapped stands for the current directory\n"
         "  -h, --help     show this text and exit\n"
         "  --version      show the version and exit\n"
         "\n"
         "Terminal mode when standard input and standard output are both terminals: the\n"
         "screen is drawn (a smaller terminal than 80x25 shows a notice until it is\n"
         "enlarged) and keys are read as typed. Scripted mode when standard input is not\n"
         "a terminal: the keys are its bytes as they are (CR, LF or CR LF is one Enter;\n"
         "the end of the input is Ctrl-Break), and at every wait for a key or an answer,\n"
         "and at the end, the whole screen is printed to standard output: a line holding\n"
         "a form feed, then the 25 rows as UTF-8 text. Standard input a terminal with\n"
         "standard output not one is refused.\n"
         "\n"
         "Batch mode converts every DATABASE (a host path to NAME.HDR, or to NAME\n"
         "without its extension; NAME.DTA lies beside it) without a screen, into\n"
         "DIR/NAME.WP or DIR/NAME.csv:\n"
         "  --batch           convert the databases named after the options\n"
         "  --output-dir DIR  where the outputs go (an existing directory; default: here)\n"
         "  --format wp|csv   the merge file (default), or comma-separated values in\n"
         "                    UTF-8 with a first row of field names\n"
         "  --append          add to an existing output (without a second row of names)\n"
         "  --replace         write an existing output anew\n"
         "  --quiet           no line per converted database on standard output\n"
         "An existing output is refused unless --append or --replace is given; a link,\n"
         "FIFO, directory or device at its name is always refused. Each output is\n"
         "written to a private temporary file (an append copies the old file first),\n"
         "synced, and given its name in one step (a new one only if the name is still\n"
         "free), then its directory is synced: it is there whole or not at all. The\n"
         "output directory is locked from the opening to the commit; a run that finds\n"
         "it locked waits 3 seconds, then fails that database. Ctrl-C stops a batch\n"
         "within 128 KiB of output. Each failure is one line on standard error; the\n"
         "others go on.\n"
         "Example: mergeloom --batch --output-dir merge /data/old/*.HDR\n"
         "\n"
         "Exit status: 0 after the completion report (batch: every database converted);\n"
         "1 after an error report that ends the program (batch: any database failed);\n"
         "130 after Ctrl-Break (Ctrl-C, or the end of scripted input; batch: the run\n"
         "interrupted by Ctrl-C, a hangup or a termination); 2 for a bad command line or\n"
         "a terminal that cannot be used.\n";
}

std::string version_text() {
  return std::string("mergeloom ") + kVersion + "\n" + "part of " + kPackageName + " " +
         kPackageVersion + "\n" + "Copyright (c) 2026 the mergeloom and text authors.\n" +
         "MIT License: " + kLicencePath + "\n";
}

}  // namespace mergeloom
