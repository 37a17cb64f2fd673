/*
 * Turns the command line into an Options value and prints the help and version texts, all driven
 * by one table of option rows. parse_options walks the arguments, lets the matched row's function
 * write its setting into Options, and marks the row in a Given. Once the arguments are read, the
 * batch, info and mode checks judge the combination in that order and settle the action. An error
 * is a state, not an exception: refuse sets kError, which ends the walk and makes the later checks
 * return at once. The help text is built from the same table, so an option's place in it also
 * fixes its place in help and messages.
 */
#include "options.h"

#include <iterator>
#include <optional>
#include <utility>

#include "ascii_case.h"
#include "help_entry.h"
#include "output_formats.h"
#include "version.h"

namespace mergeloom {

namespace {

// The names that are looked up again after parsing have constants, because Given::has finds a row
// by comparing its name; the table uses the same constants, so the two spellings cannot drift
// apart.
constexpr std::string_view kBatchOption = "--batch";
constexpr std::string_view kInfoOption = "--info";
constexpr std::string_view kDriveOption = "--drive";
constexpr std::string_view kAppendOption = "--append";
constexpr std::string_view kReplaceOption = "--replace";
constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";
constexpr std::string_view kEndOfOptions = "--";
constexpr std::string_view kSeeHelp = " (see --help)";
constexpr std::string_view kDidYouMeanBatch = ": did you mean --batch?";
// Stands in a help description where described puts the list of code page numbers.
constexpr std::string_view kPagesMark = "{pages}";
// Stands for the names of the formats, from their table.
constexpr std::string_view kFormatsMark = "{formats}";

// The help's entries begin their descriptions at these columns.
constexpr std::size_t kGeneralIndent = 17;
// Both columns are handed to help_entry as the indent; the batch section has its own, wider one.
constexpr std::size_t kBatchIndent = 20;

// Either case passes because the letter is raised before the range test. The range ends at Y, so Z
// is refused like a digit would be.
bool is_drive_letter(char c) {
  const char letter = dostools::upper_case(c);
  return letter >= 'A' && letter <= 'Y';
}

// Records a failure but does not leave the caller, so a caller with more work to do must return by
// itself. A second call replaces the first message, which is why the checks test for kError before
// they start. "unknown argument 'x'" is stored as "unknown argument 'x' (see --help)".
void refuse(Options& options, std::string message) {
  options.action = Options::Action::kError;
  options.error = std::move(message) + std::string(kSeeHelp);
}

// Whether a batch into `format` takes the option: an option of one format's own goes with that
// format alone, every other one with all of them.
bool format_allows(BatchRequest::Format format, std::string_view option) {
  return output_format(format).allows(option);
}

// "A", "A and B", "A, B and C".
std::string listed(const std::vector<std::string_view>& names, std::string_view last_joint) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The joint is written before a name, never after it, so one name gets none. With three names,
    // i = 1 writes ", " and i = 2, the last, writes last_joint; with two, i = 1 is already the
    // last.
    if (i > 0) out += i + 1 == names.size() ? last_joint : ", ";
    out += names[i];
  }
  return out;
}

// "X goes" or "X, Y and Z go" (with `one` and `many` the verb's two forms).
std::string named(const std::vector<std::string_view>& names, std::string_view one,
                  std::string_view many) {
  // Only a list of exactly one name takes the singular verb.
  return listed(names, " and ") + " " + std::string(names.size() == 1 ? one : many);
}

// "X=DIR": fills `options` or sets its error.
void add_drive(Options& options, std::string_view mapping) {
  // The length is tested first, so that reading mapping[0] and mapping[1] stays in range. "C=" has
  // two characters and is refused for its missing directory; "C=." is the shortest form that
  // passes.
  if (mapping.size() < 3 || mapping[1] != '=' || !is_drive_letter(mapping[0])) {
    refuse(options, "--drive wants X=DIR with a drive letter A to Y and a directory, not '" +
                        std::string(mapping) + "'");
    return;
  }
  // Everything past the first '=' is the directory, so "C=a=b" maps C to "a=b". The letter keeps
  // the case it was typed in, and a letter given twice leaves two entries in command-line order.
  options.drives.emplace_back(mapping[0], std::string(mapping.substr(2)));
}

void set_format(Options& options, std::string_view value) {
  // A null result means that no format has this name. A repeated --format simply overwrites the
  // earlier choice.
  if (const OutputFormat* format = find_format(value)) {
    options.batch.format = format->format;
  } else {
    refuse(options,
           "--format wants " + format_names(", ", " or ") + ", not '" + std::string(value) + "'");
  }
}

void set_code_page(Options& options, std::string_view value) {
  int number = 0;
  // At most five digits keeps the number at 99999 or below, so the sum below cannot overflow an
  // int on the platforms this runs on. An empty value is refused here too, since the loop would
  // otherwise leave it as 0.
  bool digits = !value.empty() && value.size() <= 5;
  for (const char c : value) {
    // Once a character is not a digit the flag stays false and the number stops growing: "4x7"
    // ends with number 4 and digits false, and the lookup is skipped.
    digits = digits && c >= '0' && c <= '9';
    if (digits) number = number * 10 + (c - '0');
  }
  const CodePage* page = digits ? find_code_page(number) : nullptr;
  if (page == nullptr) {
    refuse(options,
           "--codepage wants one of " + code_page_numbers() + ", not '" + std::string(value) + "'");
    return;
  }
  // The batch request carries its own code page pointer, so both have to be set together; setting
  // one alone would leave the other at its earlier page.
  options.code_page = page;
  options.batch.code_page = page;
}

// A comma, a semicolon, or a tab (given as "tab", as "\t" or as itself).
void set_delimiter(Options& options, std::string_view value) {
  if (value == "," || value == ";") {
    options.batch.csv.delimiter = value[0];
  } else if (dostools::lower_cased(value) == "tab" || value == "\\t" || value == "\t") {
    options.batch.csv.delimiter = '\t';
  } else {
    refuse(options, "--delimiter wants , or ; or tab, not '" + std::string(value) + "'");
  }
}

void set_output_dir(Options& options, std::string_view value) {
  options.batch.output_dir = std::string(value);
  // An empty directory cannot be let through: batch_problem reads an empty output_dir as "not
  // given", so "--output-dir=" would pass beside --stdout unnoticed.
  if (value.empty()) refuse(options, "--output-dir wants a directory");
}

// An option that is all it says: what it asks for is read from the options given.
void nothing_to_set(Options&, std::string_view) {}

using Help = OptionRow::Help;
// The columns follow OptionRow: name, short name, argument, wanted, modes, opens, action, help
// place, help, take. A non-empty argument is what makes an option take a value, so it decides
// parsing as well as help. Rows are identified by their position here, and the order is that of
// help entries and of names in messages. The lambdas capture nothing, which lets them become the
// plain function pointers that take holds.
constexpr OptionRow kOptionRows[] = {
    {kDriveOption, "", "X=DIR", "X=DIR", kDialogMode, 0, false, Help::kGeneral,
     "drive letter X (A to Y, either case) stands for directory DIR; every drive not mapped "
     "stands for the current directory",
     add_drive},
    {"--codepage", "", "N", "a code page number", kEveryMode, 0, false, Help::kGeneral,
     "the DOS code page of the databases ({pages}): how bytes past 127 are drawn, read from a "
     "UTF-8 keyboard, written as UTF-8 in CSV and messages, and matched to host names (a name "
     "is found in UTF-8 or as its bytes; a new file gets the UTF-8 name)",
     set_code_page},
    {kHelpOption, "-h", "", "", kEveryMode, 0, true, Help::kGeneral, "show this text and exit",
     nothing_to_set},
    {kVersionOption, "", "", "", kEveryMode, 0, true, Help::kGeneral, "show the version and exit",
     nothing_to_set},
    {kBatchOption, "", "", "", kBatchMode, kBatchMode, false, Help::kBatch,
     "convert the databases named after the options", nothing_to_set},
    {"--output-dir", "", "DIR", "a directory", kBatchMode, 0, false, Help::kBatch,
     "where the outputs go (an existing directory; default: here)", set_output_dir},
    {"--format", "", kFormatsMark, kFormatsMark, kBatchMode, 0, false, Help::kBatch,
     "the merge file (default), comma-separated values in UTF-8 with a first row of field names, "
     "or JSON Lines: an object a record, the field names its keys (a name given before gets _2, "
     "_3, ...), the values strings in UTF-8",
     set_format},
    {kAppendOption, "", "", "", kBatchMode, 0, false, Help::kBatch,
     "add to an existing output (without a second row of names; JSON Lines only under an object "
     "of the same keys)",
     nothing_to_set},
    {kReplaceOption, "", "", "", kBatchMode, 0, false, Help::kBatch,
     "write an existing output anew", nothing_to_set},
    {"--quiet", "", "", "", kBatchMode, 0, false, Help::kBatch,
     "no line per converted database, no summary line",
     [](Options& options, std::string_view) { options.batch.quiet = true; }},
    {"--strict", "", "", "", kBatchMode, 0, false, Help::kBatch,
     "a database that leaves bytes or records unconverted fails (nothing written) instead of "
     "giving a warning",
     [](Options& options, std::string_view) { options.batch.strict = true; }},
    {"--stdout", "", "", "", kBatchMode, 0, false, Help::kBatch,
     "write the one database's output to standard output and every report line to standard "
     "error",
     [](Options& options, std::string_view) { options.batch.to_stdout = true; }},
    {"--clean-end", "", "", "", kBatchMode, 0, false, Help::kBatch,
     "(wp) fill the final block after the end mark with Ctrl-Z, not with the bytes the block "
     "before left there",
     [](Options& options, std::string_view) { options.batch.clean_end = true; }},
    {"--bom", "", "", "", kBatchMode, 0, false, Help::kBatch,
     "(csv) begin a new output with the UTF-8 byte order mark",
     [](Options& options, std::string_view) { options.batch.bom = true; }},
    {"--delimiter", "", "C", ", ; or tab", kBatchMode, 0, false, Help::kBatch,
     "(csv) between fields: , (default), ; or tab (also \\t)", set_delimiter},
    {"--escape-formulas", "", "", "", kBatchMode, 0, false, Help::kBatch,
     "(csv) a cell beginning with = + - @, a tab or CR gets a leading ' so that a spreadsheet "
     "keeps it as text",
     [](Options& options, std::string_view) { options.batch.csv.escape_formulas = true; }},
    {kInfoOption, "", "", "", kInfoMode, kInfoMode, false, Help::kProse, "", nothing_to_set},
    {"--json", "", "", "", kInfoMode, 0, false, Help::kProse, "",
     [](Options& options, std::string_view) { options.info.json = true; }},
};

constexpr ModeRow kModeRows[] = {
    {kDialogMode, "dialog"},
    {kBatchMode, "batch"},
    {kInfoMode, "info"},
};

// A value's words from the table with the names of the formats where kFormatsMark stands, joined
// as format_names joins them.
std::string with_formats(std::string_view text, std::string_view between,
                         std::string_view before_last) {
  // Text other than the mark comes back unchanged, so callers can pass any row's argument or
  // wanted through here.
  return text == kFormatsMark ? format_names(between, before_last) : std::string(text);
}

// The row an argument names, and the value it gives: "--name", "-n", or "--name=VALUE" for an
// option that takes a value.
struct Named {
  // Null when the argument names no option.
  const OptionRow* row = nullptr;
  // No value and an empty value differ: "--output-dir" leaves this unset and the next argument is
  // read, while "--output-dir=" gives an empty value that the setter judges.
  std::optional<std::string_view> value;  // given after '='
};
Named named_option(std::string_view argument) {
  // The whole argument is compared first, and only this pass knows the short names; a short name
  // followed by '=' is therefore unknown.
  for (const OptionRow& row : kOptionRows) {
    if (argument == row.name || (!row.short_name.empty() && argument == row.short_name)) {
      return {&row, std::nullopt};
    }
  }
  // The first '=' divides name from value, so "--drive=C=/data" gives the value "C=/data".
  const std::size_t equals = argument.find('=');
  if (equals == std::string_view::npos) return {};
  for (const OptionRow& row : kOptionRows) {
    // Options without a value are passed over, which makes "--quiet=1" an unknown argument instead
    // of a silently accepted one.
    if (!row.argument.empty() && argument.substr(0, equals) == row.name) {
      return {&row, argument.substr(equals + 1)};
    }
  }
  return {};
}

// The options given, and what they ask for together, once every argument has been read.
class Given {
 public:
  // Giving an option twice leaves the same mark as giving it once; only the setter sees the
  // repetition.
  void add(const OptionRow& row) { given_[index(row)] = true; }
  bool has(std::string_view name) const {
    for (const OptionRow& row : kOptionRows) {
      if (row.name == name) return given_[index(row)];
    }
    // A name that is in no row counts as not given, so a misspelt name here would go unnoticed.
    return false;
  }
  // Whether any option given satisfies `test`.
  template <class Test>
  bool any(Test test) const {
    for (const OptionRow& row : kOptionRows) {
      if (given_[index(row)] && test(row)) return true;
    }
    return false;
  }
  // The first option given that satisfies `test`.
  template <class Test>
  const OptionRow* first(Test test) const {
    // First means first in the table, not on the command line, so the option that a message is
    // built from does not depend on the order of typing.
    for (const OptionRow& row : kOptionRows) {
      if (given_[index(row)] && test(row)) return &row;
    }
    return nullptr;
  }

 private:
  // The position comes from the address, so the row must be a reference to an element of
  // kOptionRows. A copy of a row would make the subtraction meaningless.
  static std::size_t index(const OptionRow& row) {
    return static_cast<std::size_t>(&row - kOptionRows);
  }
  // One mark for each row of the table, all false at the start; the size follows the table when
  // rows are added.
  bool given_[std::size(kOptionRows)] = {};
};

// The names of the options that satisfy `test`, in the table's order.
template <class Test>
std::vector<std::string_view> names_where(Test test) {
  // Looks at the whole table, given or not: messages built from this name the full group of
  // options a rule covers.
  std::vector<std::string_view> names;
  for (const OptionRow& row : kOptionRows) {
    if (test(row)) names.push_back(row.name);
  }
  return names;
}

// An option that may be given in `mode` alone.
auto only_in(unsigned mode) {
  // The test is for equality, not for a shared bit, so --codepage, allowed in every mode, belongs
  // to none of them. The opens test leaves out --batch and --info themselves, which would
  // otherwise be told to go with themselves.
  return [mode](const OptionRow& row) { return row.modes == mode && row.opens == 0; };
}

// The options of `mode` alone given without the option that asks for it: "... go with --batch".
std::optional<std::string> without_mode_problem(const Given& given, unsigned mode,
                                                std::string_view mode_option,
                                                std::string_view hint) {
  // One stray option is enough to name the whole group. For info the group is --json alone, which
  // gives "--json goes with --info".
  if (!given.any(only_in(mode))) return std::nullopt;
  return named(names_where(only_in(mode)), "goes", "go") + " with " + std::string(mode_option) +
         std::string(hint);
}

// An option of one format's own given with another: "... go with --format csv", naming every
// option that goes with the same formats.
std::optional<std::string> format_problem(const Given& given, BatchRequest::Format format) {
  // Only the first offending option is reported; the rest of the message is derived from it.
  const OptionRow* wrong =
      given.first([format](const OptionRow& row) { return !format_allows(format, row.name); });
  if (wrong == nullptr) return std::nullopt;
  std::vector<std::string_view> formats;
  // Collects the formats that do take the offending option, for the "--format ..." end of the
  // message.
  for (const OutputFormat& row : output_formats()) {
    if (format_allows(row.format, wrong->name)) formats.push_back(row.name);
  }
  // Two options belong together when every format gives the same answer for both. The offending
  // option matches itself, so the list of names is not empty.
  const auto same_formats = [wrong](const OptionRow& row) {
    for (const OutputFormat& format : output_formats()) {
      if (format_allows(format.format, row.name) != format_allows(format.format, wrong->name)) {
        return false;
      }
    }
    return true;
  };
  return named(names_where(same_formats), "goes", "go") + " with --format " +
         listed(formats, " or ");
}

// What is wrong with a batch command line, if anything.
std::optional<std::string> batch_problem(const Given& given, const BatchRequest& batch) {
  // The tests run in order and the first problem found is the one reported, so a line with several
  // faults shows one message at a time.
  const bool append = given.has(kAppendOption);
  const bool replace = given.has(kReplaceOption);
  // With the present table this group is --drive, giving "--drive is for the dialog; --batch takes
  // host paths".
  if (given.any(only_in(kDialogMode))) {
    return named(names_where(only_in(kDialogMode)), "is", "are") +
           " for the dialog; --batch takes host paths";
  }
  if (auto problem = format_problem(given, batch.format)) return problem;
  if (append && replace) return "--append and --replace exclude each other";
  if (batch.to_stdout && (append || replace || batch.strict || !batch.output_dir.empty())) {
    return "--stdout goes without --output-dir, --append, --replace and --strict";
  }
  // Counts the arguments as given, so a directory counts as one however many databases it holds.
  if (batch.to_stdout && batch.databases.size() > 1) return "--stdout takes one database";
  if (batch.databases.empty()) return "--batch wants at least one DATABASE";
  return std::nullopt;
}

// The batch options and the databases, once every argument has been read.
void check_batch(const Given& given, Options& options) {
  // An error already set must keep its message, and a batch action must not replace it.
  if (options.action == Options::Action::kError) return;
  // Without --batch the only thing to find is a batch option given alone. If there is none,
  // neither branch below runs and the action stays as it was.
  std::optional<std::string> problem =
      given.has(kBatchOption)
          ? batch_problem(given, options.batch)
          : without_mode_problem(given, kBatchMode, kBatchOption, kDidYouMeanBatch);
  if (problem) {
    refuse(options, std::move(*problem));
  } else if (given.has(kBatchOption)) {
    // batch_problem has already refused --append together with --replace, so the order of these
    // two tests decides nothing. With neither given, an existing output is refused.
    options.batch.existing = given.has(kAppendOption)    ? BatchRequest::Existing::kAppend
                             : given.has(kReplaceOption) ? BatchRequest::Existing::kReplace
                                                         : BatchRequest::Existing::kRefuse;
    options.action = Options::Action::kBatch;
  }
}

// What --info takes besides its databases: its own options first, then those of every mode.
std::vector<std::string_view> info_settings() {
  // Leaves out --info itself through opens, and --help and --version through action, as none of
  // them is a setting of the listing.
  const auto setting = [](const OptionRow& row) {
    return (row.modes & kInfoMode) != 0 && row.opens == 0 && !row.action;
  };
  // Two passes are needed because names_where keeps the table's order, in which --codepage stands
  // before --json. The result is "--json and --codepage".
  std::vector<std::string_view> names =
      names_where([&](const OptionRow& row) { return setting(row) && row.modes == kInfoMode; });
  for (const std::string_view name :
       names_where([&](const OptionRow& row) { return setting(row) && row.modes != kInfoMode; })) {
    names.push_back(name);
  }
  return names;
}

// What is wrong with an info command line, if anything.
std::optional<std::string> info_problem(const Given& given, const InfoRequest& info) {
  // Options for batch alone have been refused by check_batch before this runs, and --batch with
  // --info earlier still, so with the present table this test catches --drive.
  if (given.any([](const OptionRow& row) { return (row.modes & kInfoMode) == 0; })) {
    return "--info takes only " + listed(info_settings(), " and ") + " besides its databases";
  }
  if (info.databases.empty()) return "--info wants at least one DATABASE";
  return std::nullopt;
}

// Runs after check_batch and also sees lines that it accepted: "--batch --json A.HDR" has become a
// batch by then and is refused here because --json lacks --info.
void check_info(const Given& given, Options& options) {
  if (options.action == Options::Action::kError) return;
  std::optional<std::string> problem =
      given.has(kInfoOption) ? info_problem(given, options.info)
                             : without_mode_problem(given, kInfoMode, kInfoOption, "");
  if (problem) {
    refuse(options, std::move(*problem));
  } else if (given.has(kInfoOption)) {
    options.action = Options::Action::kInfo;
  }
}

// The mode the command line asks for.
unsigned mode_of(const Options& options) {
  // Holds only while the action still tells the mode, before parse_options turns it into kHelp or
  // kVersion. At that point the default case is the dialog's kRun.
  switch (options.action) {
    case Options::Action::kBatch:
      return kBatchMode;
    case Options::Action::kInfo:
      return kInfoMode;
    default:
      return kDialogMode;
  }
}

// Every option given is one of the run's mode, whatever the checks above name: one that is not
// goes with the options that ask for its modes.
void check_modes(const Given& given, Options& options) {
  if (options.action == Options::Action::kError) return;
  const unsigned mode = mode_of(options);
  // Catches rows that fit two modes, which the equality test of only_in passes over. An option for
  // batch and info given in a dialog run would end here.
  const OptionRow* stray =
      given.first([mode](const OptionRow& row) { return (row.modes & mode) == 0; });
  if (stray == nullptr) return;
  // An opener fits when the mode it asks for is among the stray option's modes; for an option of
  // batch and info this gives "goes with --batch or --info".
  const std::vector<std::string_view> openers =
      names_where([stray](const OptionRow& row) { return (row.opens & stray->modes) != 0; });
  refuse(options, std::string(stray->name) + " goes with " + listed(openers, " or "));
}

// Reads one option at arguments[i], taking the next argument when its value is there.
void read_option(const std::vector<std::string_view>& arguments, std::size_t& i, Given& given,
                 Options& options) {
  const std::string_view argument = arguments[i];
  const Named option = named_option(argument);
  if (option.row == nullptr) {
    refuse(options, "unknown argument '" + std::string(argument) + "'");
    return;
  }
  const OptionRow& row = *option.row;
  // The mark is set before the next argument is looked at, because parse_options decides by it
  // where a following database goes.
  given.add(row);
  std::string_view value;
  if (option.value) {
    value = *option.value;
  } else if (!row.argument.empty()) {
    // Refuses before arguments[i + 1] would be read past the end; for --drive in last place the
    // message is "--drive wants X=DIR".
    if (i + 1 == arguments.size()) {
      refuse(options, std::string(row.name) + " wants " + with_formats(row.wanted, ", ", " or "));
      return;
    }
    // i is the caller's loop index, so moving it here keeps the value from being read again as an
    // argument. The value is taken as it stands, even when it begins with a dash.
    value = arguments[++i];
  }
  // An option without a value gets an empty one, which its setter ignores.
  row.take(options, value);
}

// A help entry's description with the code pages in it: the default, then the others.
std::string described(std::string_view help) {
  // Replaces the first mark only; a description without one is returned as it is.
  const std::size_t mark = help.find(kPagesMark);
  if (mark == std::string_view::npos) return std::string(help);
  std::string pages = "default " + std::to_string(kDefaultCodePage) + "; also ";
  bool first = true;
  for (const CodePage& page : all_code_pages()) {
    // The default already leads the text, so it is left out of the list after "also".
    if (page.number() == kDefaultCodePage) continue;
    if (!first) pages += ", ";
    pages += std::to_string(page.number());
    first = false;
  }
  return std::string(help.substr(0, mark)) + pages +
         std::string(help.substr(mark + kPagesMark.size()));
}

// The entries of the options --help lists at `place`, in the table's order.
std::string help_entries(Help place, std::size_t indent) {
  std::string out;
  for (const OptionRow& row : kOptionRows) {
    if (row.help_place != place) continue;
    // Builds the left side of an entry, such as "-h, --help" or "--drive X=DIR"; a format list is
    // joined with "|" here, unlike in the messages.
    std::string shown = row.short_name.empty() ? "" : std::string(row.short_name) + ", ";
    shown += row.name;
    if (!row.argument.empty()) shown += " " + with_formats(row.argument, "|", "|");
    out += dostools::help_entry(shown, described(row.help), indent);
  }
  return out;
}

}  // namespace

// The span refers to a constant array with static storage, so it stays valid for the whole run.
std::span<const ModeRow> mode_table() {
  return kModeRows;
}

std::span<const OptionRow> option_table() {
  return kOptionRows;
}

Options parse_options(const std::vector<std::string_view>& arguments) {
  Options options;
  Given given;
  bool options_ended = false;
  // The first error ends the walk, so later arguments cannot replace its message from inside the
  // loop.
  for (std::size_t i = 0; i < arguments.size() && options.action != Options::Action::kError; ++i) {
    const std::string_view argument = arguments[i];
    // A lone "-" counts as a database name, not an option. Because options_ended is tested first,
    // whatever follows "--" is a name too, even "--quiet" or a second "--".
    if (options_ended || !argument.starts_with("-") || argument == "-") {
      // Only the options read so far count, so --batch or --info must come before the databases:
      // "A.HDR --batch" is refused at its first argument with the hint about --batch.
      if (given.has(kBatchOption)) {
        options.batch.databases.emplace_back(argument);
      } else if (given.has(kInfoOption)) {
        options.info.databases.emplace_back(argument);
      } else {
        refuse(options,
               "unknown argument '" + std::string(argument) + "'" + std::string(kDidYouMeanBatch));
      }
    } else if (argument == kEndOfOptions) {
      options_ended = true;
    } else {
      read_option(arguments, i, given, options);
    }
  }
  // Has to come before the checks: each of them judges its own option alone, and the error set
  // here makes all three return.
  if (given.has(kBatchOption) && given.has(kInfoOption)) {
    refuse(options, "--batch and --info exclude each other");
  }
  check_batch(given, options);
  check_info(given, options);
  // Must follow the other two, since it reads the run's mode from the action they set.
  check_modes(given, options);
  if (options.action == Options::Action::kError) return options;
  // Help and version are settled last, on a line that passed the checks. So "--batch --help"
  // without a database is still an error, and with both options given, help wins.
  if (given.has(kHelpOption)) {
    options.action = Options::Action::kHelp;
  } else if (given.has(kVersionOption)) {
    options.action = Options::Action::kVersion;
  }
  return options;
}

// The usage lines and the prose are written by hand; only the format names and the option entries
// come from tables. A new option therefore appears in its section by itself but has to be added to
// the usage lines here. Rows marked kProse get no entry at all, so the prose is the only place
// that explains them.
std::string help_text() {
  return std::string(
             "Usage: mergeloom [--drive X=DIR]...\n"
             "       mergeloom --batch [--output-dir DIR] [--format " +
             format_names("|", "|") +
             "]\n"
             "                 [--append | --replace] [--quiet] [--strict] [--stdout]\n"
             "                 [--clean-end] [--bom] [--delimiter C] [--escape-formulas]\n"
             "                 DATABASE...\n"
             "       mergeloom --info [--json] DATABASE...\n"
             "Each of them also takes --codepage N.\n"
             "Converts a database (NAME.HDR naming the fields and their lengths, NAME.DTA\n"
             "holding the fixed-length records) into a merge file NAME.WP, on a 25x80 text\n"
             "screen, or with --batch straight from the command line.\n"
             "\n") +
         help_entries(Help::kGeneral, kGeneralIndent) +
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
         "DIR/NAME.jsonl, every record and any name the host allows:\n" +
         help_entries(Help::kBatch, kBatchIndent) +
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
  // Beginning with a std::string makes each + join text; two literals cannot be added to each
  // other.
  return std::string("mergeloom ") + kVersion + "\n" + "part of " + kPackageName + " " +
         kPackageVersion + "\n" + "Copyright (c) 2026 the mergeloom and text authors.\n" +
         "MIT License: " + kLicencePath + "\n";
}

}  // namespace mergeloom
