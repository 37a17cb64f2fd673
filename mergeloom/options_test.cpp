/*
 * Checks what parse_options() makes of a command line and what the help and version texts say.
 * Command lines stand as rows of tables: the arguments go through parse_options(), the action is
 * compared, and then the error text or the fields that belong to that action. Three parameterised
 * suites cover the drive, batch and data options, while the plain tests loop over small local
 * tables or over option_table() and mode_table() themselves. No test leaves state for another, so
 * they can run in any order. Changing a message, a default or which option wins means changing the
 * matching row here.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "version.h"

namespace mergeloom {
namespace {

using Action = Options::Action;
using Mappings = std::vector<std::pair<char, std::string>>;

struct OptionsCase {
  const char* what;
  // The views point at string literals, which live as long as the program, so a case can be copied
  // and kept by the test framework without its text going away.
  std::vector<std::string_view> arguments;
  Action action;
  // The expected mappings in the order given, each letter in the case it was typed: 'b' stays 'b'.
  // Left empty for an error, where it is not compared.
  Mappings drives;
};
// GoogleTest finds PrintTo() by argument-dependent lookup, so it has to stay in the namespace of
// the case type. Without it a failure would show the raw bytes of the struct instead of its
// description.
void PrintTo(const OptionsCase& c, std::ostream* os) {
  *os << c.what;
}

class OptionsTest : public testing::TestWithParam<OptionsCase> {};

TEST_P(OptionsTest, ReadsTheCommandLine) {
  const OptionsCase& c = GetParam();
  const Options options = parse_options(c.arguments);
  EXPECT_EQ(options.action, c.action) << c.what << ": " << options.error;
  // After an error only the message counts; the drives read before it are left unchecked. The
  // message must be one line, because main() prints it as a single line on standard error.
  if (c.action == Action::kError) {
    EXPECT_FALSE(options.error.empty()) << c.what;
    EXPECT_EQ(options.error.find('\n'), std::string::npos) << c.what;
  } else {
    // Compared for help and version too, so a drive read before --help must still be in the
    // result: "--drive A=x --help" gives kHelp with the mapping {'A', "x"}.
    EXPECT_EQ(options.drives, c.drives) << c.what;
  }
}

// The rows sit at the edges of the rules. Y is accepted but Z is refused, and so is '@', the
// character just before 'A' in ASCII. A value splits at its first '=', so "c=a=b" maps c to "a=b".
// Help wins over --version, yet an unknown option after --help still makes the whole line an
// error. The descriptions hold spaces and signs, which GoogleTest does not take in test names, so
// the naming is left to the generator at the end.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, OptionsTest,
    testing::Values(
        OptionsCase{"nothing", {}, Action::kRun, {}},
        OptionsCase{"drives",
                    {"--drive", "A=data", "--drive", "b=/tmp/out dir"},
                    Action::kRun,
                    Mappings{{'A', "data"}, {'b', "/tmp/out dir"}}},
        OptionsCase{
            "drive with its value after =", {"--drive=Y=x"}, Action::kRun, Mappings{{'Y', "x"}}},
        OptionsCase{
            "a directory holding =", {"--drive", "c=a=b"}, Action::kRun, Mappings{{'c', "a=b"}}},
        OptionsCase{"help", {"--help"}, Action::kHelp, {}},
        OptionsCase{"help, short", {"-h"}, Action::kHelp, {}},
        OptionsCase{"version", {"--version"}, Action::kVersion, {}},
        OptionsCase{"help wins", {"--version", "--help"}, Action::kHelp, {}},
        OptionsCase{
            "help with drives", {"--drive", "A=x", "--help"}, Action::kHelp, Mappings{{'A', "x"}}},
        OptionsCase{"unknown", {"-x"}, Action::kError, {}},
        OptionsCase{"a plain word", {"SALES"}, Action::kError, {}},
        OptionsCase{"an error beside help", {"--help", "--bogus"}, Action::kError, {}},
        OptionsCase{"drive without value", {"--drive"}, Action::kError, {}},
        OptionsCase{"drive Z", {"--drive", "Z=x"}, Action::kError, {}},
        OptionsCase{"drive at sign", {"--drive", "@=x"}, Action::kError, {}},
        OptionsCase{"drive digit", {"--drive", "1=x"}, Action::kError, {}},
        OptionsCase{"no directory", {"--drive", "A="}, Action::kError, {}},
        OptionsCase{"no equals sign", {"--drive", "Ax"}, Action::kError, {}},
        OptionsCase{"two letters", {"--drive", "AB=x"}, Action::kError, {}}),
    testing_support::NamedByWhat());

struct BatchOptionsCase {
  // Serves as the test name as it stands, so it must be unique in its suite and hold only letters,
  // digits and underscores.
  std::string label;
  std::vector<std::string_view> arguments;
  Action action;
  BatchRequest batch;  // with kBatch
};
void PrintTo(const BatchOptionsCase& c, std::ostream* os) {
  *os << c.label;
}

// Builds the expected request. The default arguments are the results expected when an option is
// not given: outputs in no named directory, a merge file, existing outputs refused, and reports
// not silenced. A row thus spells out just what its command line changes, as far as the last
// argument that differs.
BatchRequest batch_of(std::vector<std::string> databases, std::string output_dir = "",
                      BatchRequest::Format format = BatchRequest::Format::kMergeFile,
                      BatchRequest::Existing existing = BatchRequest::Existing::kRefuse,
                      bool quiet = false) {
  // Members not set below keep the defaults of BatchRequest. The five that are set are the five
  // the test compares, so a new member needs a line both here and in the test to be checked.
  BatchRequest batch;
  batch.databases = std::move(databases);
  batch.output_dir = std::move(output_dir);
  batch.format = format;
  batch.existing = existing;
  batch.quiet = quiet;
  return batch;
}

class BatchOptions : public testing::TestWithParam<BatchOptionsCase> {};

TEST_P(BatchOptions, ReadTheBatchCommandLine) {
  const BatchOptionsCase& c = GetParam();
  const Options options = parse_options(c.arguments);
  // Stops the test at a wrong action, since the fields compared below would then belong to another
  // kind of run and only add noise.
  ASSERT_EQ(options.action, c.action) << options.error;
  // Help has nothing more to check. An error must close with the pointer to --help, whatever its
  // wording before that.
  if (c.action != Action::kBatch) {
    if (c.action == Action::kError) {
      EXPECT_TRUE(options.error.ends_with("(see --help)")) << options.error;
    }
    return;
  }
  // The members are compared one at a time, so a failure names the one that differs and the others
  // are still reported.
  EXPECT_EQ(options.batch.databases, c.batch.databases);
  EXPECT_EQ(options.batch.output_dir, c.batch.output_dir);
  EXPECT_EQ(options.batch.format, c.batch.format);
  EXPECT_EQ(options.batch.existing, c.batch.existing);
  EXPECT_EQ(options.batch.quiet, c.batch.quiet);
}

// EveryOption puts --quiet before --batch, which shows that an option may come before the one that
// opens its mode. After "--" each argument is a database, so "--odd" and "-" are taken as names
// rather than refused as options. An empty value, as in "--output-dir=", is refused just like a
// missing one, and --append with --replace is an error instead of the last one winning.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, BatchOptions,
    testing::Values(
        BatchOptionsCase{"Databases",
                         {"--batch", "a/SALES.HDR", "b/X"},
                         Action::kBatch,
                         batch_of({"a/SALES.HDR", "b/X"})},
        BatchOptionsCase{
            "EveryOption",
            {"--quiet", "--batch", "--output-dir", "out", "--format", "csv", "--append", "S"},
            Action::kBatch,
            batch_of({"S"}, "out", BatchRequest::Format::kCsv, BatchRequest::Existing::kAppend,
                     true)},
        BatchOptionsCase{"ValuesAfterEquals",
                         {"--batch", "--output-dir=o", "--format=wp", "--replace", "S"},
                         Action::kBatch,
                         batch_of({"S"}, "o", BatchRequest::Format::kMergeFile,
                                  BatchRequest::Existing::kReplace)},
        BatchOptionsCase{"DatabasesAfterTheEndOfOptions",
                         {"--batch", "--", "--odd", "-"},
                         Action::kBatch,
                         batch_of({"--odd", "-"})},
        BatchOptionsCase{"HelpWins", {"--batch", "S", "--help"}, Action::kHelp, {}},
        BatchOptionsCase{"NoDatabase", {"--batch", "--quiet"}, Action::kError, {}},
        BatchOptionsCase{
            "AppendAndReplace", {"--batch", "--append", "--replace", "S"}, Action::kError, {}},
        BatchOptionsCase{
            "AnUnknownFormat", {"--batch", "--format", "xls", "S"}, Action::kError, {}},
        BatchOptionsCase{"AFormatWithoutValue", {"--batch", "S", "--format"}, Action::kError, {}},
        BatchOptionsCase{
            "AnEmptyOutputDirectory", {"--batch", "--output-dir=", "S"}, Action::kError, {}},
        BatchOptionsCase{"BatchOptionsWithoutBatch", {"--append"}, Action::kError, {}},
        BatchOptionsCase{"DrivesWithBatch", {"--batch", "--drive", "A=x", "S"}, Action::kError, {}},
        BatchOptionsCase{"AnUnknownOption", {"--batch", "--bogus", "S"}, Action::kError, {}}),
    [](const auto& info) { return info.param.label; });

// A batch command line without --batch asks for it.
TEST(Options, ABatchCommandLineWithoutBatchAsksForIt) {
  // Three ways to forget --batch: an option with a value and a database, a database alone, and a
  // flag alone. The vector type is written out for each element because a range-for cannot deduce
  // a type from nested braces.
  for (const std::vector<std::string_view>& arguments :
       {std::vector<std::string_view>{"--output-dir", "out", "SAMPLE"},
        std::vector<std::string_view>{"SAMPLE"}, std::vector<std::string_view>{"--quiet"}}) {
    const Options options = parse_options(arguments);
    EXPECT_EQ(options.action, Action::kError);
    EXPECT_NE(options.error.find("did you mean --batch?"), std::string::npos) << options.error;
  }
}

// --clean-end: batch into merge files only (standard output too); anywhere else a usage error
// that says where it goes.
TEST(Options, CleanEndGoesWithBatchIntoMergeFiles) {
  struct Case {
    std::vector<std::string_view> arguments;
    // Matched as a substring, so the rest of the message can change without touching these rows.
    const char* error;  // a part of the message; none: a batch run with a clean end
  };
  // The accepted rows vary the order, the case of the format name and the destination. The refused
  // rows give three different reasons: a format that does not own the option, no mode at all, and
  // the wrong mode. Each row needs at least one argument, because the failure output prints the
  // first.
  const Case cases[] = {
      {{"--batch", "--clean-end", "S"}, nullptr},
      {{"--clean-end", "--batch", "--format=WP", "S"}, nullptr},
      {{"--batch", "--stdout", "--clean-end", "S"}, nullptr},
      {{"--batch", "--format", "csv", "--clean-end", "S"}, "--clean-end goes with --format wp"},
      {{"--clean-end"}, "did you mean --batch?"},
      {{"--info", "--clean-end", "S"}, "go with --batch"},
  };
  // The baseline: without the option the flag is off. If it were on by default, the accepted rows
  // below would pass without proving that the option was read.
  EXPECT_FALSE(parse_options({"--batch", "S"}).batch.clean_end);
  for (const Case& c : cases) {
    const Options options = parse_options(c.arguments);
    if (c.error == nullptr) {
      EXPECT_EQ(options.action, Action::kBatch) << c.arguments[0] << ": " << options.error;
      EXPECT_TRUE(options.batch.clean_end) << c.arguments[0];
    } else {
      EXPECT_EQ(options.action, Action::kError) << c.error;
      EXPECT_NE(options.error.find(c.error), std::string::npos) << options.error;
    }
  }
}

// The formats by name, and the options that only one format takes refused with another.
TEST(Options, EachFormatTakesItsOwnOptionsAndEveryBatchOption) {
  struct Case {
    std::vector<std::string_view> arguments;
    // Compared in full, unlike in the test above, so the list of options and the closing hint are
    // both fixed here.
    const char* error;  // the whole message; none: a batch run into JSON Lines
  };
  // The refusal names all the options the CSV format owns, whichever one was given: --bom alone
  // brings up --delimiter and --escape-formulas as well. The row with "--delimiter=;" ahead of
  // --format shows that the check must wait until the format is known, not run as each option is
  // read. With no value after --format, the message leaves out the "not '...'" part.
  const Case cases[] = {
      {{"--batch", "--format", "jsonl", "S"}, nullptr},
      {{"--batch", "--format=JSONL", "--stdout", "--codepage", "850", "--quiet", "S"}, nullptr},
      {{"--batch", "--format=jsonl", "--append", "--strict", "--output-dir=o", "S"}, nullptr},
      {{"--batch", "--format", "jsonl", "--bom", "S"},
       "--bom, --delimiter and --escape-formulas go with --format csv (see --help)"},
      {{"--batch", "--delimiter=;", "--format", "jsonl", "S"},
       "--bom, --delimiter and --escape-formulas go with --format csv (see --help)"},
      {{"--batch", "--format", "jsonl", "--clean-end", "S"},
       "--clean-end goes with --format wp (see --help)"},
      {{"--batch", "--format", "xls", "S"},
       "--format wants wp, csv or jsonl, not 'xls' (see --help)"},
      {{"--batch", "S", "--format"}, "--format wants wp, csv or jsonl (see --help)"},
  };
  for (const Case& c : cases) {
    const Options options = parse_options(c.arguments);
    if (c.error == nullptr) {
      // The third argument labels the failure, as it tells the accepted rows apart: jsonl,
      // --stdout and --append. An accepted row therefore needs at least three arguments.
      EXPECT_EQ(options.action, Action::kBatch) << c.arguments[2] << ": " << options.error;
      EXPECT_EQ(options.batch.format, BatchRequest::Format::kJsonLines);
    } else {
      EXPECT_EQ(options.action, Action::kError) << c.error;
      EXPECT_EQ(options.error, c.error);
    }
  }
}

// The code page, the CSV options and --info.
struct DataOptionsCase {
  std::string label;
  std::vector<std::string_view> arguments;
  Action action;
  // From here on each field has a default, equal to what is expected when its option is not given,
  // so an error row can end after its action. The values are positional: a row that expects
  // databases must write out the five fields before them, even where they keep their defaults.
  int code_page = 437;
  char delimiter = ',';
  bool bom = false;
  bool escape_formulas = false;
  bool json = false;
  std::vector<std::string> databases = {};  // of --batch or --info
};
void PrintTo(const DataOptionsCase& c, std::ostream* os) {
  *os << c.label;
}

class DataOptions : public testing::TestWithParam<DataOptionsCase> {};

TEST_P(DataOptions, ReadTheCommandLine) {
  const DataOptionsCase& c = GetParam();
  const Options options = parse_options(c.arguments);
  ASSERT_EQ(options.action, c.action) << options.error;
  if (c.action == Action::kError) {
    // Only the ending is checked here; the wording of some of these messages is fixed by the other
    // tests.
    EXPECT_TRUE(options.error.ends_with("(see --help)")) << options.error;
    return;
  }
  // Dereferenced without a null check, so each action other than an error must come with a code
  // page, including a plain run where --codepage was not given.
  EXPECT_EQ(options.code_page->number(), c.code_page);
  if (c.action == Action::kBatch) {
    // The batch request carries its own pointer to the page, and it must agree with the one in the
    // options. The info request is compared without one, since main() hands the page to run_info()
    // separately.
    EXPECT_EQ(options.batch.code_page->number(), c.code_page);
    EXPECT_EQ(options.batch.csv.delimiter, c.delimiter);
    EXPECT_EQ(options.batch.bom, c.bom);
    EXPECT_EQ(options.batch.csv.escape_formulas, c.escape_formulas);
    EXPECT_EQ(options.batch.databases, c.databases);
  }
  if (c.action == Action::kInfo) {
    EXPECT_EQ(options.info.json, c.json);
    EXPECT_EQ(options.info.databases, c.databases);
  }
}

// The tab can be given by name in either case or as the two typed characters backslash and t; the
// doubled backslash is only C++ escaping. Format names also ignore case, as CSV and Csv show.
// "850x" is refused although it begins with a valid page number, so the whole value has to be a
// number. With --stdout, a second database, an output directory, --append, --replace and --strict
// are each refused, while --quiet is accepted.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, DataOptions,
    testing::Values(
        DataOptionsCase{"DialogWithACodePage", {"--codepage", "850"}, Action::kRun, 850},
        DataOptionsCase{"BatchWithACodePage",
                        {"--batch", "--codepage=866", "S"},
                        Action::kBatch,
                        866,
                        ',',
                        false,
                        false,
                        false,
                        {"S"}},
        DataOptionsCase{
            "EveryCsvOption",
            {"--batch", "--format", "CSV", "--bom", "--delimiter", ";", "--escape-formulas", "S"},
            Action::kBatch,
            437,
            ';',
            true,
            true,
            false,
            {"S"}},
        DataOptionsCase{"TabByName",
                        {"--batch", "--format=Csv", "--delimiter=TAB", "S"},
                        Action::kBatch,
                        437,
                        '\t',
                        false,
                        false,
                        false,
                        {"S"}},
        DataOptionsCase{"TabAsBackslashT",
                        {"--batch", "--format=csv", "--delimiter", "\\t", "S"},
                        Action::kBatch,
                        437,
                        '\t',
                        false,
                        false,
                        false,
                        {"S"}},
        DataOptionsCase{"Info",
                        {"--info", "a", "b/"},
                        Action::kInfo,
                        437,
                        ',',
                        false,
                        false,
                        false,
                        {"a", "b/"}},
        DataOptionsCase{"InfoAsJson",
                        {"--json", "--info", "--codepage", "852", "a"},
                        Action::kInfo,
                        852,
                        ',',
                        false,
                        false,
                        true,
                        {"a"}},
        DataOptionsCase{"AnUnknownCodePage", {"--codepage", "1252"}, Action::kError},
        DataOptionsCase{"ACodePageThatIsNoNumber", {"--codepage", "850x"}, Action::kError},
        DataOptionsCase{"ACodePageWithoutValue", {"--codepage"}, Action::kError},
        DataOptionsCase{"ABomForTheMergeFile", {"--batch", "--bom", "S"}, Action::kError},
        DataOptionsCase{"ADelimiterForTheMergeFile",
                        {"--batch", "--format", "wp", "--delimiter", ";", "S"},
                        Action::kError},
        DataOptionsCase{"EscapeFormulasForTheMergeFile",
                        {"--batch", "--escape-formulas", "--format=WP", "S"},
                        Action::kError},
        DataOptionsCase{"EscapeFormulasWithoutBatch", {"--escape-formulas"}, Action::kError},
        DataOptionsCase{"AnUnknownDelimiter",
                        {"--batch", "--format", "csv", "--delimiter", "|", "S"},
                        Action::kError},
        DataOptionsCase{"InfoWithoutDatabase", {"--info"}, Action::kError},
        DataOptionsCase{"InfoWithBatch", {"--info", "--batch", "S"}, Action::kError},
        DataOptionsCase{"InfoWithABatchOption", {"--info", "--quiet", "S"}, Action::kError},
        DataOptionsCase{"JsonWithoutInfo", {"--batch", "--json", "S"}, Action::kError},
        DataOptionsCase{
            "StdoutWithTwoDatabases", {"--batch", "--stdout", "S", "T"}, Action::kError},
        DataOptionsCase{"StdoutWithAnOutputDirectory",
                        {"--batch", "--stdout", "--output-dir", "o", "S"},
                        Action::kError},
        DataOptionsCase{
            "StdoutWithAppend", {"--batch", "--stdout", "--append", "S"}, Action::kError},
        DataOptionsCase{
            "StdoutWithReplace", {"--batch", "--stdout", "--replace", "S"}, Action::kError},
        DataOptionsCase{
            "StdoutWithStrict", {"--batch", "--stdout", "--strict", "S"}, Action::kError},
        DataOptionsCase{"StdoutWithoutBatch", {"--stdout"}, Action::kError},
        DataOptionsCase{"StdoutWithQuiet",
                        {"--batch", "--stdout", "--quiet", "S"},
                        Action::kBatch,
                        437,
                        ',',
                        false,
                        false,
                        false,
                        {"S"}},
        DataOptionsCase{"Strict",
                        {"--batch", "--strict", "S", "T"},
                        Action::kBatch,
                        437,
                        ',',
                        false,
                        false,
                        false,
                        {"S", "T"}}),
    [](const auto& info) { return info.param.label; });

// Each option of the table is taken in the modes its row names and refused in every other.
TEST(Options, EveryOptionIsTakenInItsModesAndRefusedInTheOthers) {
  // How an option is given when it takes a value, or goes with a format other than the default.
  const std::map<std::string_view, std::vector<std::string_view>> given_as = {
      {"--drive", {"--drive", "A=x"}},
      {"--codepage", {"--codepage", "850"}},
      {"--output-dir", {"--output-dir", "o"}},
      {"--format", {"--format", "csv"}},
      {"--bom", {"--format=csv", "--bom"}},
      {"--delimiter", {"--format=csv", "--delimiter", ";"}},
      {"--escape-formulas", {"--format=csv", "--escape-formulas"}},
  };
  // Crosses each remaining row with each mode, so a new option is tested as soon as it is in the
  // table. If it needs a value or a certain format, it also needs an entry in given_as, or its
  // bare name is refused even where it belongs.
  for (const OptionRow& row : option_table()) {
    // Options with an action of their own and those that open a mode are left out, as they decide
    // the kind of run instead of belonging to one.
    if (row.action || row.opens != 0) continue;
    for (const ModeRow& mode : mode_table()) {
      std::vector<std::string_view> arguments;
      // Puts the option that opens the mode first. A mode that no row opens gets nothing, which is
      // how the dialog is reached.
      for (const OptionRow& opener : option_table()) {
        if (opener.opens == mode.mode) arguments.push_back(opener.name);
      }
      const auto given = given_as.find(row.name);
      if (given != given_as.end()) {
        arguments.insert(arguments.end(), given->second.begin(), given->second.end());
      } else {
        arguments.push_back(row.name);
      }
      // Batch and info refuse to run without a database, while the dialog refuses a plain word.
      // Either mistake would give an error that has nothing to do with the option under test. For
      // --bom in batch mode the full line is "--batch --format=csv --bom S".
      if (mode.mode != kDialogMode) arguments.push_back("S");
      const Options options = parse_options(arguments);
      // The modes of a row are a bit mask. Both sides are turned into bool, so the test fails when
      // an option is refused where its bit is set and also when it is accepted where the bit is
      // clear.
      EXPECT_EQ(options.action != Action::kError, (row.modes & mode.mode) != 0)
          << row.name << " in the " << mode.name << " mode: " << options.error;
    }
  }
}

TEST(Options, AnUnknownCodePageListsThePages) {
  const Options options = parse_options({"--codepage", "1252"});
  // The list comes from code_page_numbers(), so adding a page does not break this test; the
  // refused value is quoted back to the user.
  EXPECT_EQ(options.error,
            "--codepage wants one of " + code_page_numbers() + ", not '1252' (see --help)");
}

// The help names the default page and then every other one of the table, its lines filled as
// the rest of the help is (at most 79 columns).
TEST(Options, HelpListsEveryCodePage) {
  const std::string help = help_text();
  const std::size_t entry =
      help.find("  --codepage N   the DOS code page of the databases (default " +
                std::to_string(kDefaultCodePage) + "; also ");
  ASSERT_NE(entry, std::string::npos) << help;
  // Cuts the entry off where the next one begins, so a number that appears elsewhere in the help
  // cannot count as a listed page.
  const std::size_t end = help.find("\n  -h, --help", entry);
  std::string listed = help.substr(entry, end - entry);
  for (const CodePage& page : all_code_pages()) {
    // The default page is looked up with the semicolon that follows it in "(default N; also",
    // which ties it to the opening of the entry. The others may stand anywhere in the entry.
    EXPECT_NE(
        listed.find(std::to_string(page.number()) + (page.number() == kDefaultCodePage ? ";" : "")),
        std::string::npos)
        << page.number() << " in " << listed;
  }
  for (std::size_t at = 0, next; at < help.size(); at = next + 1) {
    next = help.find('\n', at);
    // The difference leaves out the newline itself, so a line of exactly 79 characters passes and
    // one of 80 fails.
    EXPECT_LE(next - at, 79u) << help.substr(at, next - at);
  }
  // Fixes the line break at the end of the entry: its last words stand on an indented line of
  // their own, directly followed by the help option.
  EXPECT_NE(
      help.find("\n                 in UTF-8 or as its bytes; a new file gets the UTF-8 name)\n"
                "  -h, --help"),
      std::string::npos)
      << help;
}

TEST(Options, HelpAndVersionTexts) {
  EXPECT_TRUE(help_text().starts_with("Usage: mergeloom [--drive X=DIR]...\n"));
  // Built from the same constants as the program's text, so a new version number needs no change
  // here, while the layout and the fixed wording are still compared exactly.
  EXPECT_EQ(version_text(), std::string("mergeloom ") + kVersion + "\npart of dostools " +
                                kPackageVersion +
                                "\nCopyright (c) 2026 the mergeloom and text authors.\n"
                                "MIT License: " +
                                kLicencePath + "\n");
  // Only the end of the path is fixed; whatever directory comes before "/share" passes.
  EXPECT_TRUE(std::string_view(kLicencePath).ends_with("/share/doc/dostools/LICENSE"));
}

}  // namespace
}  // namespace mergeloom
