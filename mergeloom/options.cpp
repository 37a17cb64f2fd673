#include "options.h"

#include <optional>
#include <utility>

#include "ascii_case.h"
#include "output_formats.h"
#include "version.h"

namespace mergeloom {

namespace {

constexpr std::string_view kDriveOption = "--drive";
constexpr std::string_view kBatchOption = "--batch";
constexpr std::string_view kOutputDirOption = "--output-dir";
constexpr std::string_view kFormatOption = "--format";
constexpr std::string_view kCodePageOption = "--codepage";
constexpr std::string_view kDelimiterOption = "--delimiter";
constexpr std::string_view kInfoOption = "--info";
constexpr std::string_view kEndOfOptions = "--";
constexpr std::string_view kSeeHelp = " (see --help)";

bool is_drive_letter(char c) {
  const char letter = dostools::upper_case(c);
  return letter >= 'A' && letter <= 'Y';
}

// The help's lines are at most kHelpWidth long; an option's description begins at kHelpIndent.
constexpr std::size_t kHelpWidth = 79;
constexpr std::size_t kHelpIndent = 17;

// An option's entry of the help: the option, then its description filled into lines of at most
// kHelpWidth, each line after the first kHelpIndent blanks in.
std::string help_entry(std::string_view option, std::string_view description) {
  std::string out = "  " + std::string(option);
  out.resize(kHelpIndent, ' ');
  std::size_t line_start = 0;
  bool line_empty = true;
  while (!description.empty()) {
    const std::size_t end = description.find(' ');
    const std::string_view word = description.substr(0, end);
    description = end == std::string_view::npos ? std::string_view() : description.substr(end + 1);
    if (!line_empty && out.size() - line_start + 1 + word.size() > kHelpWidth) {
      out += '\n';
      line_start = out.size();
      out.append(kHelpIndent, ' ');
      line_empty = true;
    }
    if (!line_empty) out += ' ';
    out += word;
    line_empty = false;
  }
  return out + "\n";
}

// The pages past the default one, as the help lists them: "737, 775, ..., 866".
std::string other_code_pages() {
  std::string out;
  for (const CodePage& page : all_code_pages()) {
    if (page.number() == kDefaultCodePage) continue;
    if (!out.empty()) out += ", ";
    out += std::to_string(page.number());
  }
  return out;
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
  if (const OutputFormat* format = find_format(value)) {
    batch.format = format->format;
  } else {
    refuse(options,
           "--format wants " + format_names(", ", " or ") + ", not '" + std::string(value) + "'");
  }
}

void set_code_page(std::string_view value, Options& options) {
  int number = 0;
  bool digits = !value.empty() && value.size() <= 5;
  for (const char c : value) {
    digits = digits && c >= '0' && c <= '9';
    if (digits) number = number * 10 + (c - '0');
  }
  const CodePage* page = digits ? find_code_page(number) : nullptr;
  if (page == nullptr) {
    refuse(options,
           "--codepage wants one of " + code_page_numbers() + ", not '" + std::string(value) + "'");
    return;
  }
  options.code_page = page;
  options.batch.code_page = page;
}

// A comma, a semicolon, or a tab (given as "tab", as "\t" or as itself).
void set_delimiter(std::string_view value, CsvStyle& csv, Options& options) {
  if (value == "," || value == ";") {
    csv.delimiter = value[0];
  } else if (dostools::lower_cased(value) == "tab" || value == "\\t" || value == "\t") {
    csv.delimiter = '\t';
  } else {
    refuse(options, "--delimiter wants , or ; or tab, not '" + std::string(value) + "'");
  }
}

// What was read besides the databases, for the checks at the end.
struct Seen {
  bool batch = false;
  bool info = false;
  bool json = false;
  bool append = false;
  bool replace = false;
  bool batch_option = false;                     // any option that only batch mode takes
  bool csv_option = false;                       // any option that only CSV output takes
  std::vector<std::string_view> format_options;  // those that only some format takes, as given
};

// The format that owns the first option given that the request's format does not take, or null.
const OutputFormat* misplaced_option_owner(const Seen& seen, BatchRequest::Format format) {
  for (const std::string_view option : seen.format_options) {
    if (output_format(format).allows(option)) continue;
    for (const OutputFormat& owner : output_formats()) {
      if (owner.allows(option)) return &owner;
    }
  }
  return nullptr;
}

// The batch options and the databases, once every argument has been read.
void check_batch(const Seen& seen, Options& options) {
  if (options.action == Options::Action::kError) return;
  if (!seen.batch) {
    if (seen.batch_option || seen.csv_option)
      refuse(options,
             "--output-dir, --format, --append, --replace, --quiet, --strict, --stdout, "
             "--clean-end, --bom, --delimiter and --escape-formulas go with --batch: did you "
             "mean --batch?");
    return;
  }
  const bool append = seen.append;
  const bool replace = seen.replace;
  if (!options.drives.empty()) {
    refuse(options, "--drive is for the dialog; --batch takes host paths");
  } else if (const OutputFormat* owner = misplaced_option_owner(seen, options.batch.format)) {
    refuse(options, owner->own_options_go() + " with --format " + std::string(owner->name));
  } else if (append && replace) {
    refuse(options, "--append and --replace exclude each other");
  } else if (options.batch.to_stdout &&
             (append || replace || options.batch.strict || !options.batch.output_dir.empty())) {
    refuse(options, "--stdout goes without --output-dir, --append, --replace and --strict");
  } else if (options.batch.to_stdout && options.batch.databases.size() > 1) {
    refuse(options, "--stdout takes one database");
  } else if (options.batch.databases.empty()) {
    refuse(options, "--batch wants at least one DATABASE");
  } else {
    options.batch.existing = append    ? BatchRequest::Existing::kAppend
                             : replace ? BatchRequest::Existing::kReplace
                                       : BatchRequest::Existing::kRefuse;
    options.action = Options::Action::kBatch;
  }
}

void check_info(const Seen& seen, Options& options) {
  if (options.action == Options::Action::kError) return;
  if (!seen.info) {
    if (seen.json) refuse(options, "--json goes with --info");
    return;
  }
  if (seen.batch || seen.batch_option || seen.csv_option || !options.drives.empty()) {
    refuse(options, "--info takes only --json and --codepage besides its databases");
  } else if (options.info.databases.empty()) {
    refuse(options, "--info wants at least one DATABASE");
  } else {
    options.action = Options::Action::kInfo;
  }
}

}  // namespace

Options parse_options(const std::vector<std::string_view>& arguments) {
  Options options;
  bool help = false;
  bool version = false;
  Seen seen;
  bool& batch_option = seen.batch_option;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size() && options.action != Options::Action::kError; ++i) {
    const std::string_view argument = arguments[i];
    if (options_ended || !argument.starts_with("-") || argument == "-") {
      if (seen.batch) {
        options.batch.databases.emplace_back(argument);
      } else if (seen.info) {
        options.info.databases.emplace_back(argument);
      } else {
        refuse(options, "unknown argument '" + std::string(argument) + "': did you mean --batch?");
      }
    } else if (argument == kEndOfOptions) {
      options_ended = true;
    } else if (argument == "--help" || argument == "-h") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else if (argument == kBatchOption) {
      seen.batch = true;
    } else if (argument == kInfoOption) {
      seen.info = true;
    } else if (argument == "--json") {
      options.info.json = seen.json = true;
    } else if (argument == "--append") {
      seen.append = batch_option = true;
    } else if (argument == "--replace") {
      seen.replace = batch_option = true;
    } else if (argument == "--stdout") {
      options.batch.to_stdout = batch_option = true;
    } else if (argument == "--strict") {
      options.batch.strict = batch_option = true;
    } else if (argument == "--bom") {
      options.batch.bom = seen.csv_option = true;
      seen.format_options.push_back(argument);
    } else if (argument == "--escape-formulas") {
      options.batch.csv.escape_formulas = seen.csv_option = true;
      seen.format_options.push_back(argument);
    } else if (argument == "--clean-end") {
      options.batch.clean_end = batch_option = true;
      seen.format_options.push_back(argument);
    } else if (argument == "--quiet") {
      options.batch.quiet = batch_option = true;
    } else if (auto dir = option_value(kOutputDirOption, "a directory", arguments, i, options)) {
      options.batch.output_dir = std::string(*dir);
      batch_option = true;
      if (dir->empty() && options.action != Options::Action::kError) {
        refuse(options, "--output-dir wants a directory");
      }
    } else if (auto format =
                   option_value(kFormatOption, format_names(", ", " or "), arguments, i, options)) {
      if (options.action != Options::Action::kError) set_format(*format, options.batch, options);
      batch_option = true;
    } else if (auto delimiter =
                   option_value(kDelimiterOption, ", ; or tab", arguments, i, options)) {
      if (options.action != Options::Action::kError) {
        set_delimiter(*delimiter, options.batch.csv, options);
      }
      seen.csv_option = true;
      seen.format_options.push_back(kDelimiterOption);
    } else if (auto page =
                   option_value(kCodePageOption, "a code page number", arguments, i, options)) {
      if (options.action != Options::Action::kError) set_code_page(*page, options);
    } else if (auto mapping = option_value(kDriveOption, "X=DIR", arguments, i, options)) {
      if (options.action != Options::Action::kError) add_drive(*mapping, options);
    } else {
      refuse(options, "unknown argument '" + std::string(argument) + "'");
    }
  }
  if (seen.batch && seen.info) refuse(options, "--batch and --info exclude each other");
  check_batch(seen, options);
  check_info(seen, options);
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
         "       mergeloom --batch [--output-dir DIR] [--format wp|csv|jsonl]\n"
         "                 [--append | --replace] [--quiet] [--strict] [--stdout]\n"
         "                 [--clean-end] [--bom] [--delimiter C] [--escape-formulas]\n"
         "                 DATABASE...\n"
         "       mergeloom --info [--json] DATABASE...\n"
         "Each of them also takes --codepage N.\n"
         "Converts a database (NAME.HDR naming the fields and their lengths, NAME.DTA\n"
         "holding the fixed-length records) into a merge file NAME.WP, on a 25x80 text\n"
         "screen, or with --batch straight from the command line.\n"
         "\n"
         "  --drive X=DIR  drive letter X (A to Y, either case) stands for directory DIR;\n"
         "                 every drive not mapped stands for the current directory\n" +
         help_entry("--codepage N",
                    "the DOS code page of the databases (default " +
                        std::to_string(kDefaultCodePage) + "; also " + other_code_pages() +
                        "): how bytes past 127 are drawn, read from a UTF-8 keyboard, written "
                        "as UTF-8 in CSV and messages, and matched to host names (a name is "
                        "found in UTF-8 or as its bytes; a new file gets the UTF-8 name)") +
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
         "without its extension; NAME.DTA lies beside it; or a directory, for every\n"
         "database in it) without a screen, into DIR/NAME.WP, DIR/NAME.csv or\n"
         "DIR/NAME.jsonl, every record and any name the host allows:\n"
         "  --batch           convert the databases named after the options\n"
         "  --output-dir DIR  where the outputs go (an existing directory; default: here)\n"
         "  --format wp|csv|jsonl\n"
         "                    the merge file (default), comma-separated values in UTF-8\n"
         "                    with a first row of field names, or JSON Lines: an object\n"
         "                    a record, the field names its keys (a name given before\n"
         "                    gets _2, _3, ...), the values strings in UTF-8\n"
         "  --append          add to an existing output (without a second row of names;\n"
         "                    JSON Lines only under an object of the same keys)\n"
         "  --replace         write an existing output anew\n"
         "  --quiet           no line per converted database, no summary line\n"
         "  --strict          a database that leaves bytes or records unconverted fails\n"
         "                    (nothing written) instead of giving a warning\n"
         "  --stdout          write the one database's output to standard output and\n"
         "                    every report line to standard error\n"
         "  --clean-end       (wp) fill the final block after the end mark with Ctrl-Z,\n"
         "                    not with the bytes the block before left there\n"
         "  --bom             (csv) begin a new output with the UTF-8 byte order mark\n"
         "  --delimiter C     (csv) between fields: , (default), ; or tab (also \\t)\n"
         "  --escape-formulas (csv) a cell beginning with = + - @, a tab or CR gets a\n"
         "                    leading ' so that a spreadsheet keeps it as text\n"
         "An existing output is refused unless --append or --replace is given; a link,\n"
         "FIFO, directory or device at its name is always refused. Each output is\n"
         "written to a private temporary file (an append copies the old file first),\n"
         "synced, and given its name in one step (a new one only if the name is still\n"
         "free), then its directory is synced: it is there whole or not at all. The\n"
         "output directory is locked from the opening to the commit; a run that finds\n"
         "it locked waits 3 seconds, then fails that database. Ctrl-C stops a batch\n"
         "within 128 KiB of output. Each failure is one line on standard error; the\n"
         "others go on. So is each warning (also with --quiet): bytes left over after\n"
         "the last whole record, records after a backslash stop. The last line on\n"
         "standard output (standard error with --stdout; none with --quiet) is:\n"
         "N converted, M failed, K with warnings.\n"
         "Example: mergeloom --batch --output-dir merge /data/old/*.HDR\n"
         "\n"
         "Info mode lists each DATABASE (NAME.HDR, NAME, or a directory of databases)\n"
         "without converting it: its files, fields, record length and count, bytes left\n"
         "over, where a backslash stops the conversion, LF-only line ends in the header\n"
         "and the chunk plan; with --json as one JSON object per database per line.\n"
         "\n"
         "Exit status: 0 after the completion report (batch: every database converted;\n"
         "info: every database read); 1 after an error report that ends the program\n"
         "(batch: any database failed; info: a database that cannot be read), when\n"
         "standard output cannot be written, or when the memory runs out; 141 (SIGPIPE)\n"
         "when the reader of the output of --stdout stops reading; 130 after Ctrl-Break\n"
         "(Ctrl-C, the end of scripted input, or an interrupt, a hangup or a termination\n"
         "sent to the program; batch: the run interrupted by one of these); 2 for a bad\n"
         "command line or a terminal that cannot be used.\n";
}

std::string version_text() {
  return std::string("mergeloom ") + kVersion + "\n" + "part of " + kPackageName + " " +
         kPackageVersion + "\n" + "Copyright (c) 2026 the mergeloom and text authors.\n" +
         "MIT License: " + kLicencePath + "\n";
}

}  // namespace mergeloom
