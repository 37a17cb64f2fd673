#include "driver.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "exit_status.h"
#include "fake_dos.h"
#include "host_options.h"
#include "program.h"
#include "version.h"

namespace text {
namespace {

// The words are the tail alone, without the program's name. The vector is taken by value so that a
// test can pass a braced list, and it outlives the span that run_text() reads it through.
int run(FakeDos& dos, std::vector<const char*> words) {
  return run_text(dos, words);
}

// A case is named and shown by its name.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  // GoogleTest builds the test's full name from this, so a row's name must be unique in its table
  // and made of ASCII letters and digits, without blanks or dashes.
  return info.param.name;
}
// GoogleTest finds this by argument-dependent lookup, since the row types live in the same
// namespace. The constraint limits it to types with a name member; other types keep their usual
// printing. Without it a failing row would be shown as raw bytes.
template <class Case>
requires requires(const Case& c) {
  c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// The rows of driver.cpp as they reach a stream: each LF there has become CR LF here. The
// program's name and version are spelled out, so a change to either, or to a row, has to be made
// here as well.
const std::string kUsage =
    "TEXT, version 2.0, a DOS text filter.\r\n"
    "Alters the text within a file as specified in the command line.\r\n"
    "\r\n"
    "USAGE: TEXT -args input output\r\n"
    "  where 'args' are any combination of the following:\r\n"
    "    f - TEXT acts as a filter\r\n"
    "    d - delete all white space \r\n"
    "    l - delete all leading white space on each line\r\n"
    "    t - delete all trailing white space on each line\r\n"
    "    r - reduce all white space to a single blank space\r\n"
    "    u - convert to upper case\r\n"
    "    s - convert to lower case\r\n"
    "    q - do not alter text within single or double quotes\r\n"
    "\r\n"
    "Arguments may be entered in upper or lower case.\r\n"
    "Unidentified arguments are ignored.  Instructions\r\n"
    "are processed in the order listed above, except that 'q' \r\n"
    "(quote) affects all other instructions.  At least one \r\n"
    "argument (in addition to 'f') must always be entered.\r\n";

// For n = 0 this is the empty string, so a row with no screens also demands that nothing at all
// was written to standard error.
std::string usage_times(int n) {
  std::string all;
  for (int i = 0; i < n; ++i) all += kUsage;
  return all;
}

struct CommandCase {
  const char* name;
  std::vector<const char*> words;
  // Each ? among the letters shows one screen and lets the run go on; a refused command line adds
  // one more. So the two add up.
  int usage_screens;
  int status;
};

class CommandLine : public ::testing::TestWithParam<CommandCase> {};

// Both the file and standard input are filled, so that one body serves rows of file mode and of
// filter mode. The converted text is not compared here, just the status and the screens.
TEST_P(CommandLine, ShowsTheUsageScreenAndEnds) {
  FakeDos dos;
  dos.files["in"] = "a b\r\n";
  dos.standard_input = "x y\r\n\x1a";
  EXPECT_EQ(run(dos, GetParam().words), GetParam().status);
  EXPECT_EQ(dos.standard_error, usage_times(GetParam().usage_screens));
}

// QueryAlone counts 2: the ? shows one screen, then one word where file mode wants 3 - 1 + 1 = 3
// shows the other. With the names given, -?d shows one and still converts. NoDash has the right
// number of words but no letters are read, so its empty set is refused. FilterAlone fails for the
// same empty set, while q alone counts as an instruction and is enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(CommandCase{"NoArguments", {}, 1, 1}, CommandCase{"QueryAlone", {"-?"}, 2, 1},
                      CommandCase{"QueryThenLetter", {"-?d", "in", "out"}, 1, 0},
                      CommandCase{"LetterThenQuery", {"-d?", "in", "out"}, 1, 0},
                      CommandCase{"TwoQueries", {"-??u", "in", "out"}, 2, 0},
                      CommandCase{"NoDash", {"d", "in", "out"}, 1, 1},
                      CommandCase{"UnknownLetters", {"-xyz", "in", "out"}, 1, 1},
                      CommandCase{"DashAlone", {"-", "in", "out"}, 1, 1},
                      CommandCase{"FilterAlone", {"-f"}, 1, 1},
                      CommandCase{"FilterQuoteAlone", {"-fq"}, 0, 0},
                      CommandCase{"FilterWithTwoNames", {"-f", "in", "out"}, 1, 1},
                      CommandCase{"FilterWithOneName", {"-fd", "in"}, 1, 1},
                      CommandCase{"FileModeWithOneName", {"-d", "in"}, 1, 1},
                      CommandCase{"FileModeWithThreeNames", {"-d", "in", "out", "x"}, 1, 1},
                      CommandCase{"QuoteAlone", {"-q", "in", "out"}, 0, 0}),
    case_name<CommandCase>);

// Where the options are read (before the letters, and as the letters themselves), a word with
// two dashes that the host does not know is refused before anything is opened or emptied: its
// letters are never read as instructions.
TEST(HostOptions, AnUnknownDoubleDashWordIsRefusedBeforeAnythingIsOpened) {
  struct Case {
    std::vector<const char*> words;
    const char* line;
  };
  const Case cases[] = {
      {{"--verbose", "in", "out"}, "text: unknown option '--verbose' (see --help)\n"},
      {{"--unix", "--verbose", "in", "out"}, "text: unknown option '--verbose' (see --help)\n"},
      {{"--quiet", "-f"}, "text: unknown option '--quiet' (see --help)\n"},
      {{">out", "--verbose", "in", "x"}, "text: unknown option '--verbose' (see --help)\n"},
      {{"--in-place", "--verbose", "in"}, "text: unknown option '--verbose' (see --help)\n"},
      {{"--in-place", "--quiet", "-t", "in"}, "text: unknown option '--quiet' (see --help)\n"},
      {{"--in-place", "--unix", "--", "--n", "in"}, "text: unknown option '--n' (see --help)\n"},
      {{"--help", "--verbose"}, "text: unknown option '--verbose' (see --help)\n"},
      {{"--", "--unix", "in", "out"},
       "text: option '--unix' after '--' or a redirection word: the host's options come first "
       "(see --help)\n"},
  };
  for (const Case& c : cases) {
    FakeDos dos;
    dos.files["in"] = "Hello World  \r\n\x1a";
    EXPECT_EQ(run(dos, c.words), kExitUsage) << c.line;
    EXPECT_EQ(dos.standard_error, c.line);
    EXPECT_EQ(dos.standard_output, "");
    EXPECT_EQ(dos.files["in"], "Hello World  \r\n\x1a") << c.line;
    EXPECT_FALSE(dos.file("out")) << c.line;
  }
}

// A name's place takes any name; "--" ends the host options, and in place the options before the
// files too; -h alone is --help, and --help or --version among the options answers alone.
TEST(HostOptions, NamesTakeAnyWordAndDoubleDashEndsTheOptions) {
  FakeDos dos;
  dos.files["--n.txt"] = "a  \r\n";
  EXPECT_EQ(run(dos, {"-t", "--n.txt", "out"}), 0);
  EXPECT_EQ(dos.files["out"], "a\r\n\x1a");
  EXPECT_EQ(run(dos, {"--", "-u", "--n.txt", "up"}), 0);
  EXPECT_EQ(dos.files["up"], "A  \r\n\x1a");
  EXPECT_EQ(run(dos, {"--unix", "--", "-q", "--n.txt", "unix"}), 0);
  EXPECT_EQ(dos.files["unix"], "a  \n");
  dos.files["-x.txt"] = "x  \r\n";
  EXPECT_EQ(run(dos, {"--in-place", "-t", "--", "-x.txt"}), 0) << dos.standard_error;
  EXPECT_EQ(dos.files["-x.txt"], "x\r\n\x1a");
  EXPECT_EQ(run(dos, {"--in-place", "--", "-u", "--", "--n.txt"}), 0) << dos.standard_error;
  EXPECT_EQ(dos.files["--n.txt"], "A  \r\n\x1a");
  EXPECT_EQ(dos.standard_error, "");

  for (const std::vector<const char*>& help : {std::vector<const char*>{"-h"},
                                               {"--help", "-t", "in", "out"},
                                               {"--in-place", "--help", "-t", "--n.txt"}}) {
    FakeDos asked;
    asked.files["in"] = "  A\r\n";
    EXPECT_EQ(run(asked, help), 0);
    EXPECT_EQ(asked.standard_output, help_text());
    EXPECT_EQ(asked.standard_error, "");
    EXPECT_FALSE(asked.file("out"));
  }
  FakeDos version;
  EXPECT_EQ(run(version, {"--unix", "--version", "-f"}), 0);
  EXPECT_EQ(version.standard_output, version_text());
  // -h with other words is DOS letters (h is none of them): the usage screen.
  FakeDos letters;
  letters.files["in"] = "a\r\n";
  EXPECT_EQ(run(letters, {"-h", "in", "out"}), 1);
  EXPECT_EQ(letters.standard_error, kUsage);
}

// The host options before the letters: Unix text, UTF-8 and the case of a code page's letters.
struct HostCase {
  const char* name;
  std::vector<const char*> words;
  std::string input;   // the file "in", and standard input
  std::string output;  // the file "out", or standard output in filter mode
};

class HostConversion : public ::testing::TestWithParam<HostCase> {};

// The input is given both as a file and as standard input, and the last word decides which output
// is compared.
TEST_P(HostConversion, WritesWhatTheOptionsAsk) {
  const HostCase& c = GetParam();
  FakeDos dos;
  dos.files["in"] = c.input;
  dos.standard_input = c.input;
  EXPECT_EQ(run(dos, c.words), 0) << dos.standard_error;
  // In filter mode the last word is the letters, with their f; in file mode it is the output's
  // name. A new file row must therefore call its output "out": that name holds no f and is the
  // file read back below.
  const bool filter = std::string(c.words.back()).find('f') != std::string::npos;
  // A missing file turns into a text that no row expects, so it cannot pass for an empty one.
  EXPECT_EQ(filter ? dos.standard_output : dos.file("out").value_or("<none>"), c.output);
  EXPECT_EQ(dos.standard_error, "");
}

// Without letters --unix wants 3 - 1 + 0 = 2 words, the two names, and an empty set is accepted.
// The mark still ends the input, so the z after it is dropped, but no mark is written. A last line
// without a line end gets none. The case rows differ by page: under u, \xa0 stays as it is in page
// 437 and becomes \xb5 in page 850, and with no page given \x82 is left alone.
INSTANTIATE_TEST_SUITE_P(
    Options, HostConversion,
    ::testing::Values(
        HostCase{"UnixWithoutLetters", {"--unix", "in", "out"}, "a \r\nb\r\n\x1az", "a \nb\n"},
        HostCase{"UnixCleansOnTheWay", {"--unix", "-t", "in", "out"}, "a \r\nb\t\n", "a\nb\n"},
        HostCase{"UnixKeepsALoneCrAndTheLastLine", {"--unix", "in", "out"}, "a\rb\r\nc", "a\rb\nc"},
        HostCase{
            "UnixKeepsHighBytes", {"--unix", "-u", "in", "out"}, "\x82t\x82\r\n", "\x82T\x82\n"},
        HostCase{"UnixFilter", {"--unix", "-f"}, "a\r\nb\nc", "a\nb\nc"},
        HostCase{"UnixFilterCleans", {"--unix", "-ft"}, "a \r\nb \n", "a\nb\n"},
        HostCase{"Utf8OfPage437",
                 {"--unix", "--utf8", "in", "out"},
                 "caf\x82 \xb0\xe1\r\n",
                 "caf\xc3\xa9 \xe2\x96\x91\xc3\x9f\n"},
        HostCase{"Utf8OfPage850",
                 {"--unix", "--utf8", "--codepage", "850", "-f"},
                 "\xb5\xd0\r\n",
                 "\xc3\x81\xc3\xb0\n"},
        HostCase{"CodePage437Upper",
                 {"--codepage", "437", "-u", "in", "out"},
                 "caf\x82 \xa0 \xa4\r\n",
                 "CAF\x90 \xa0 \xa5\r\n\x1a"},
        HostCase{"CodePage437Lower",
                 {"--codepage=437", "-s", "in", "out"},
                 "CAF\x90 \x9a\r\n",
                 "caf\x82 \x81\r\n\x1a"},
        HostCase{"CodePage850Upper",
                 {"--codepage", "850", "-u", "in", "out"},
                 "\x82\xa0\r\n",
                 "\x90\xb5\r\n\x1a"},
        HostCase{"CodePageKeepsQuotedLetters",
                 {"--codepage", "850", "-uq", "in", "out"},
                 "\x82'\x82'\r\n",
                 "\x90'\x82'\r\n\x1a"},
        HostCase{"CodePageInTheFilter",
                 {"--codepage", "850", "-fs"},
                 "\x90\xb5\r\n",
                 "\x82\xa0\r\n\x1a"},
        HostCase{"WithoutACodePageCaseStaysAscii",
                 {"-u", "in", "out"},
                 "caf\x82\r\n",
                 "CAF\x82\r\n\x1a"}),
    case_name<HostCase>);

// TEST uses HostConversion as a suite name alone; the fixture class above plays no part. The
// table's tests do not clash with this one, because their names begin with Options/.
TEST(HostConversion, BackToDosGivesTheCleanedFile) {
  FakeDos dos;
  dos.files["in"] = "  a  \r\n\tb\r\n\x1a";
  EXPECT_EQ(run(dos, {"-t", "in", "clean"}), 0);
  EXPECT_EQ(run(dos, {"--unix", "clean", "unix"}), 0);
  EXPECT_EQ(dos.files["unix"], "  a\n\tb\n");
  // Without --unix at least one instruction is required. q meets that and alters nothing by
  // itself, so this run just puts back the CR LF line ends and the mark.
  EXPECT_EQ(run(dos, {"-q", "unix", "back"}), 0);
  EXPECT_EQ(dos.files["back"], dos.files["clean"]);
}

TEST(HostConversion, OnATerminalUnixLinesGoOutOneByOne) {
  FakeDos dos;
  dos.terminal[kStandardOutput] = true;
  dos.standard_input = "a\nb\n";
  EXPECT_EQ(run(dos, {"--unix", "-fu"}), 0);
  // One write of 2 bytes for each line, the letter and its LF. There is no third write, because
  // --unix leaves out the mark.
  EXPECT_EQ(dos.output_writes, (std::vector<std::size_t>{2, 2}));
  EXPECT_EQ(dos.standard_output, "A\nB\n");
}

// Host options used wrongly: one line on standard error, status 2, nothing opened.
TEST(HostConversion, ABadOptionIsAUsageError) {
  const std::vector<std::vector<const char*>> tails = {
      {"--utf8", "-u", "in", "out"},   {"--codepage", "999", "-u", "in", "out"},
      {"--codepage", "x", "-u", "in"}, {"--codepage"},
      {"--unix=yes", "in", "out"},     {"--force", "-u", "in", "out"},
      {"--backup", "-u", "in", "out"},
  };
  for (const auto& tail : tails) {
    FakeDos dos;
    dos.files["in"] = "x\r\n";
    EXPECT_EQ(run(dos, tail), kExitUsage) << tail[0];
    EXPECT_TRUE(dos.standard_error.starts_with("text: ")) << dos.standard_error;
    EXPECT_TRUE(dos.standard_error.ends_with(" (see --help)\n")) << dos.standard_error;
    EXPECT_EQ(dos.standard_output, "");
    EXPECT_FALSE(dos.file("out"));
  }
  FakeDos unknown;
  EXPECT_EQ(run(unknown, {"--codepage", "999", "-u", "in", "out"}), kExitUsage);
  EXPECT_EQ(unknown.standard_error, "text: unknown code page '999'; the pages are " +
                                        code_page_numbers() + " (see --help)\n");
}

// The option itself is used rightly, so this is an error of the DOS command line: one word where
// two are wanted gives the usage screen and status 1, not kExitUsage.
TEST(HostConversion, UnixWithTheWrongNamesShowsTheUsageScreen) {
  FakeDos dos;
  EXPECT_EQ(run(dos, {"--unix", "in"}), 1);
  EXPECT_EQ(dos.standard_error, kUsage);
}

// Converts input, stored as the file "in", on a new system and returns what the file "out" then
// holds, or a text that stands for no file. The words must use these two names unless the row is
// about a device. The status is checked in here, so a wrong one is reported at this helper and not
// at the caller's line.
std::string file_mode(std::vector<const char*> flags_and_names, const std::string& input,
                      int expected_status = 0) {
  FakeDos dos;
  dos.files["in"] = input;
  EXPECT_EQ(run(dos, flags_and_names), expected_status);
  return dos.file("out").value_or("<no file>");
}

// Each letter sets a bit in one set, so neither order nor case can matter. With d the blanks
// inside go as well; the last line, without d, keeps the two between a and b.
TEST(FileMode, LettersInAnyCaseAndOrderAreTheSame) {
  const std::string input = "  a  b  \r\n";
  EXPECT_EQ(file_mode({"-DLT", "in", "out"}, input), "ab\r\n\x1a");
  EXPECT_EQ(file_mode({"-dlt", "in", "out"}, input), "ab\r\n\x1a");
  EXPECT_EQ(file_mode({"-tld", "in", "out"}, input), "ab\r\n\x1a");
  EXPECT_EQ(file_mode({"-Lt", "in", "out"}, input), "a  b\r\n\x1a");
}

// The dash counts among the 14 characters that copy_cut() keeps. In the first word the u is the
// fifteenth character and is cut, so the text stays in lower case; in the second it is the
// fourteenth and still works.
TEST(FileMode, ReadsNoMoreThanFourteenCharactersOfTheInstructions) {
  EXPECT_EQ(file_mode({"-dddddddddddddu", "in", "out"}, "a b\n"), "ab\r\n\x1a");
  EXPECT_EQ(file_mode({"-ddddddddddddu", "in", "out"}, "a b\n"), "AB\r\n\x1a");
}

struct FileCase {
  const char* name;
  const char* flags;
  std::string input;
  std::string output;
};

class FileModeBytes : public ::testing::TestWithParam<FileCase> {};

TEST_P(FileModeBytes, WritesTheLinesAndOneMark) {
  EXPECT_EQ(file_mode({GetParam().flags, "in", "out"}, GetParam().input), GetParam().output);
}

// All CRs right before an LF go with it, while a CR inside a line stays. A zero byte drops the
// rest of its line, line end included: from "a\0b\r\nc\r\n" the a and the c meet on one line, AC.
// The literal with the mark is split after \x1a, as the b would otherwise be read as one more hex
// digit. The two long rows check that a long line comes out whole and that l strips blanks at a
// line's start.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileModeBytes,
    ::testing::Values(FileCase{"EmptyFile", "-u", "", "\x1a"},
                      FileCase{"LastLineWithoutLineEnd", "-q", "ab\r\ncd", "ab\r\ncd\x1a"},
                      FileCase{"LineFeedsBecomeCrLf", "-u", "a\nb\n", "A\r\nB\r\n\x1a"},
                      FileCase{"CrBeforeCrLf", "-u", "a\r\r\n", "A\r\n\x1a"},
                      FileCase{"LoneCr", "-u", "a\rb\r\n", "A\rB\r\n\x1a"},
                      FileCase{"MarkEndsTheText", "-u",
                               "a\r\n\x1a"
                               "b\r\n",
                               "A\r\n\x1a"},
                      FileCase{"HighBytes", "-u", "\xe4\xff\r\n", "\xe4\xff\r\n\x1a"},
                      FileCase{"ZeroByteEndsTheLine", "-u", std::string("a\0b\r\nc\r\n", 8),
                               "AC\r\n\x1a"},
                      FileCase{"TrailingBlanks", "-t", "a  \r\nb \t", "a\r\nb\x1a"},
                      FileCase{"LongLineInPieces", "-d", std::string(600, 'x') + " \r\n",
                               std::string(600, 'x') + "\r\n\x1a"},
                      FileCase{"LineOfFullLength", "-l", std::string(511, 'x') + "\r\n  y\r\n",
                               std::string(511, 'x') + "\r\ny\r\n\x1a"}),
    case_name<FileCase>);

// NUL and the printer give no input at all, so the output is just the mark.
TEST(FileMode, DevicesAsInputAndOutput) {
  EXPECT_EQ(file_mode({"-u", "NUL", "out"}, ""), "\x1a");
  EXPECT_EQ(file_mode({"-u", "prn:", "out"}, ""), "\x1a");
  FakeDos dos;
  dos.files["in"] = "x\r\n";
  EXPECT_EQ(run(dos, {"-u", "in", "NUL"}), 0);
  // Only "in" is there: writing to NUL has created no file of that name.
  EXPECT_EQ(dos.files.size(), 1u);
  EXPECT_EQ(run(dos, {"-u", "in", "CON"}), 0);
  // CON as the output is standard output, and file mode ends it with the mark like any file.
  EXPECT_EQ(dos.standard_output, "X\r\n\x1a");
}

// The existing file differs from the word in case only. Had the run created a second file "out",
// the old text would still be found under "OUT".
TEST(FileMode, EmptiesAnExistingOutputFile) {
  FakeDos dos;
  dos.files["in"] = "new\n";
  dos.files["OUT"] = "old old old";
  EXPECT_EQ(run(dos, {"-u", "in", "out"}), 0);
  EXPECT_EQ(dos.files["OUT"], "NEW\r\n\x1a");
}

TEST(FileMode, OpensAndShowsWholeNames) {
  const std::string in = "reports/quarterly/unix_report_final_in.txt";
  const std::string out = "reports/quarterly/unix_report_final_out.txt";
  FakeDos dos;
  dos.files[in] = "x\n";
  // A decoy: a run that cut the input's name to 15 characters would find this file and convert the
  // wrong text without any error.
  dos.files[in.substr(0, 15)] = "a file by the first 15 characters\n";
  EXPECT_EQ(run(dos, {"-u", in.c_str(), out.c_str()}), 0);
  EXPECT_EQ(dos.file(out), "X\r\n\x1a");
  // The input, the decoy and the output.
  EXPECT_EQ(dos.files.size(), 3u) << "no file by a cut name";

  dos.unopenable.insert(out);
  EXPECT_EQ(run(dos, {"-u", in.c_str(), out.c_str()}), 1);
  EXPECT_EQ(dos.standard_output, "Cannot open " + out + " for output.\r\n");
  // The texts of earlier runs stay in standard_output, so it is emptied before the next
  // comparison.
  dos.standard_output.clear();
  // The joined string is a temporary, but it lasts to the end of the full expression, so the
  // pointer from c_str() holds for the whole run.
  EXPECT_EQ(run(dos, {"-u", (in + "x").c_str(), "o"}), 1);
  EXPECT_EQ(dos.standard_output, "Cannot open " + in + "x for input.\r\n");
}

TEST(StartOfRun, OpensWholeRedirectionNames) {
  const std::string in = "reports/quarterly/unix_report_final_in.txt";
  const std::string out = "reports/quarterly/unix_report_final_out.txt";
  FakeDos dos;
  dos.files[in] = "x\r\n";
  // Below version 2 the filter reads the standard input stream, which the < word redirects. From
  // version 2 on it would read the console directly and pass over the file. This path writes no
  // mark either, hence the plain "X\r\n" below.
  dos.dos_version = 1;
  EXPECT_EQ(run(dos, {"-fu", ("<" + in).c_str(), (">" + out).c_str()}), 0);
  EXPECT_EQ(dos.file(out), "X\r\n");
  EXPECT_EQ(dos.files.size(), 2u) << "no file by a cut name";
}

TEST(FileMode, AMissingInputCreatesNoOutput) {
  FakeDos dos;
  // The output could not be opened either, so a message about out2 would show that it was tried
  // first. The input must be opened before the output is created or emptied.
  dos.unopenable.insert("out2");
  EXPECT_EQ(run(dos, {"-u", "missing", "out2"}), 1);
  EXPECT_EQ(dos.standard_output, "Cannot open missing for input.\r\n");
  EXPECT_EQ(dos.standard_error, "Cannot open missing: No such file or directory.\r\n");
  EXPECT_TRUE(dos.files.empty());
}

// The specified line stays on standard output; its cause follows on standard error, and a name's
// control bytes are shown in octal in both.
TEST(FileMode, AFailedOpenSaysWhy) {
  struct Case {
    const char* label;
    std::vector<const char*> words;
    std::string out_text;
    std::string err_text;
  };
  // The first two inputs fail for different causes, a file that may not be opened and one that is
  // not there. In the third row the input exists, so the run gets as far as opening the output.
  const Case cases[] = {
      {"unreadable input",
       {"-u", "locked", "out"},
       "Cannot open locked for input.\r\n",
       "Cannot open locked: Permission denied.\r\n"},
      {"control bytes in a name",
       {"-u", "a\nb\x1b[2J\x7f", "out"},
       "Cannot open a\\012b\\033[2J\\177 for input.\r\n",
       "Cannot open a\\012b\\033[2J\\177: No such file or directory.\r\n"},
      {"unwritable output",
       {"-u", "in", "lock\ted"},
       "Cannot open lock\\011ed for output.\r\n",
       "Cannot open lock\\011ed: Permission denied.\r\n"},
  };
  for (const Case& c : cases) {
    FakeDos dos;
    dos.files["in"] = "x\n";
    // Names are matched here with their real bytes, tab included; the octal form belongs to the
    // messages alone.
    dos.unopenable = {"locked", "lock\ted"};
    EXPECT_EQ(run(dos, c.words), 1) << c.label;
    EXPECT_EQ(dos.standard_output, c.out_text) << c.label;
    EXPECT_EQ(dos.standard_error, c.err_text) << c.label;
  }
}

// The input opens, so the run fails at the second open. The first line goes to standard output and
// the cause to standard error, each ending in CR LF.
TEST(FileMode, AnOutputThatCannotBeCreated) {
  FakeDos dos;
  dos.files["in"] = "x\n";
  dos.unopenable.insert("out");
  EXPECT_EQ(run(dos, {"-u", "in", "out"}), 1);
  EXPECT_EQ(dos.standard_output, "Cannot open out for output.\r\n");
  EXPECT_EQ(dos.standard_error, "Cannot open out: Permission denied.\r\n");
}

TEST(FileMode, RefusesOneFileAsInputAndOutputBeforeEmptyingIt) {
  // Another case or a drive letter in front does not make it another file. The messages repeat the
  // name as it was typed.
  for (const char* output : {"in", "IN", "c:In"}) {
    SCOPED_TRACE(output);
    FakeDos dos;
    dos.files["in"] = "keep me\r\n";
    EXPECT_EQ(run(dos, {"-u", "in", output}), 1);
    EXPECT_EQ(dos.standard_output, "Cannot open " + std::string(output) + " for output.\r\n");
    EXPECT_EQ(dos.standard_error,
              "Cannot open " + std::string(output) + ": input and output are the same file.\r\n");
    // The check comes before open_writer(), which would have emptied the file.
    EXPECT_EQ(dos.files["in"], "keep me\r\n");
  }
}

// Input and output that resolve to one file, through the console's handles and the standard
// streams' words too, are refused before anything is emptied or written.
struct OneFileCase {
  const char* name;
  std::vector<const char*> words;
  // Ties a standard handle to a file on disk, as a redirection by the command interpreter would.
  // It is empty in the rows where < and > words alone name both sides.
  std::map<Handle, std::string> standard_handle_files;
  std::string out_text;
  std::string err_text;
};

class OneFile : public ::testing::TestWithParam<OneFileCase> {};

TEST_P(OneFile, IsRefusedAndKept) {
  FakeDos dos;
  dos.files["k.txt"] = "keep\r\n";
  dos.standard_input = "keep\r\n";
  dos.standard_handle_files = GetParam().standard_handle_files;
  EXPECT_EQ(run(dos, GetParam().words), 1);
  EXPECT_EQ(dos.standard_output, GetParam().out_text);
  EXPECT_EQ(dos.standard_error, GetParam().err_text);
  EXPECT_EQ(dos.files["k.txt"], "keep\r\n");
}

// Just the first row puts its refusal on standard output. In the second, standard output is the
// input file itself, so a message there would be written into it; it goes to standard error
// instead. The filter rows are refused while the standard streams are opened, since
// run_filter_mode() makes no such check of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, OneFile,
    ::testing::Values(
        OneFileCase{"ConsoleInputIsTheOutput",
                    {"-u", "CON", "k.txt"},
                    {{kStandardInput, "k.txt"}},
                    "Cannot open k.txt for output.\r\n",
                    "Cannot open k.txt: input and output are the same file.\r\n"},
        OneFileCase{"ConsoleOutputIsTheInput",
                    {"-u", "K.TXT", "con"},
                    {{kStandardOutput, "k.txt"}},
                    "",
                    "Cannot open con for output.\r\n"
                    "Cannot open con: input and output are the same file.\r\n"},
        OneFileCase{"RedirectedBothWays",
                    {"-fu", "<k.txt", ">k.txt"},
                    {},
                    "",
                    "Cannot open k.txt for output.\r\n"
                    "Cannot open k.txt: input and output are the same file.\r\n"},
        OneFileCase{"RedirectedInputAppendsToItself",
                    {"-fu", "<k.txt", ">>K.TXT"},
                    {},
                    "",
                    "Cannot open K.TXT for output.\r\n"
                    "Cannot open K.TXT: input and output are the same file.\r\n"},
        OneFileCase{"RedirectedInputIsStandardOutput",
                    {"-fu", "<k.txt"},
                    {{kStandardOutput, "k.txt"}},
                    "",
                    "Cannot open standard output for output.\r\n"
                    "Cannot open standard output: input and output are the same file.\r\n"},
        OneFileCase{"RedirectedOutputIsStandardInput",
                    {"-fu", ">k.txt"},
                    {{kStandardInput, "k.txt"}},
                    "",
                    "Cannot open k.txt for output.\r\n"
                    "Cannot open k.txt: input and output are the same file.\r\n"},
        OneFileCase{"StandardStreamsAreOneFile",
                    {"-fu"},
                    {{kStandardInput, "k.txt"}, {kStandardOutput, "k.txt"}},
                    "",
                    "Cannot open standard output for output.\r\n"
                    "Cannot open standard output: input and output are the same file.\r\n"}),
    case_name<OneFileCase>);

TEST(OneFile, TwoFilesOrTheConsoleAreNotOne) {
  FakeDos dos;
  dos.files["k.txt"] = "keep\r\n";
  dos.standard_input = "x\r";  // the keyboard's Enter
  // Both standard handles are on files, but on two different ones, and neither is k.txt. So no
  // pair is one file in either run, and the existing k.txt is replaced as usual.
  dos.standard_handle_files = {{kStandardInput, "other"}, {kStandardOutput, "other2"}};
  EXPECT_EQ(run(dos, {"-u", "CON", "k.txt"}), 0);
  EXPECT_EQ(dos.files["k.txt"], "X\r\n\x1a");
  EXPECT_EQ(run(dos, {"-fu"}), 0);
  EXPECT_EQ(dos.standard_error, "");
}

// The number of reservations a run makes, so that a test can make the last ones fail.
int reservations_of(std::vector<const char*> words, int version = 5) {
  FakeDos dos;
  dos.dos_version = version;
  dos.files["in"] = "x\n";
  run(dos, words);
  // Reservations are numbered from 0, so this count less one is the index of the last. It holds
  // for another run only with the same words and version, because the path taken decides what is
  // reserved.
  return dos.reservations;
}

TEST(MemoryFailure, ForTheLineBufferLeavesTheOutputEmpty) {
  FakeDos dos;
  dos.files["in"] = "x\n";
  // In file mode the line buffer comes last, after the output has been created. The run returns
  // before any line or the mark is written.
  dos.failing_reservation = reservations_of({"-u", "in", "out"}) - 1;
  EXPECT_EQ(run(dos, {"-u", "in", "out"}), 1);
  EXPECT_EQ(dos.standard_output, "Not enough memory available.\r\n");
  EXPECT_EQ(dos.files["out"], "");
}

TEST(MemoryFailure, ForTheInstructionsOrTheNames) {
  // Without words the driver refuses before it reserves anything itself, so this count is also the
  // index of its first own reservation.
  const int start = reservations_of({});  // the standard streams only
  // In the order of the driver: the copy of the letters, the input's name, the output's name. All
  // three come before a file is opened, so no output may exist afterwards.
  for (int failing : {start, start + 1, start + 2}) {
    SCOPED_TRACE("failing reservation " + std::to_string(failing));
    FakeDos dos;
    dos.files["in"] = "x\n";
    dos.failing_reservation = failing;
    EXPECT_EQ(run(dos, {"-u", "in", "out"}), 1);
    EXPECT_EQ(dos.standard_output, "Not enough memory available.\r\n");
    EXPECT_FALSE(dos.file("out").has_value());
  }
}

TEST(MemoryFailure, InFilterModeGoesIntoTheOutput) {
  for (int version : {5, 1}) {
    SCOPED_TRACE("DOS " + std::to_string(version));
    FakeDos dos;
    dos.dos_version = version;
    dos.standard_input = "x\r\n";
    // The last reservation is the console block for version 5 and the line buffer for version 1.
    // The count must therefore be taken with the version under test.
    dos.failing_reservation = reservations_of({"-fu"}, version) - 1;
    EXPECT_EQ(run(dos, {"-fu"}), 1);
    EXPECT_EQ(dos.standard_output, "Not enough memory available.\r\n");
  }
}

struct FilterCase {
  const char* name;
  // From 2 on (kFirstFilterVersion) the console is read directly and a mark is written; below that
  // the standard input stream is read and no mark follows.
  int version;
  std::string input;
  std::string output;
};

class FilterMode : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterMode, WritesTheLinesAndTheMarkWhereThePathAsks) {
  FakeDos dos;
  dos.dos_version = GetParam().version;
  dos.standard_input = GetParam().input;
  EXPECT_EQ(run(dos, {"-fu"}), 0);
  EXPECT_EQ(dos.standard_output, GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(Paths, FilterMode,
                         ::testing::Values(
                             // DOS 2: direct console input
                             FilterCase{"DosTwoLines", 2, "ab\r\ncd\x1a", "AB\r\n\x1a"},
                             FilterCase{"DosTwoMarkAfterText", 5, "abc\x1a", "\x1a"},
                             FilterCase{"DosTwoEndWithoutMark", 5, "ab\r\ncd", "AB\r\nCD\x1a"},
                             FilterCase{"DosTwoEmpty", 5, "", "\x1a"},
                             FilterCase{"DosTwoDropsCr", 5, "ab\rcd\r\n\x1a", "ABCD\r\n\x1a"},
                             FilterCase{"DosTwoLineFeedEndsALine", 5, "a\nb\r\n\x1a",
                                        "A\r\nB\r\n\x1a"},
                             FilterCase{"DosTwoKeepsHighBytes", 5,
                                        "\xe1\r\n\x9a"
                                        "x\r\n",
                                        "\xe1\r\n\x9aX\r\n\x1a"},
                             FilterCase{"DosTwoUnixLines", 5, "ab\ncd\n", "AB\r\nCD\r\n\x1a"},
                             FilterCase{"DosTwoUnixLinesAndALastOne", 5, "ab\ncd", "AB\r\nCD\x1a"},
                             // DOS 1: the standard input stream, here the console: lines end at CR,
                             // the mark ends the input and the line it is on, and no mark is
                             // written; the end of the keyboard's input hands out what was typed
                             FilterCase{"DosOneConsoleLines", 1, "ab\rcd\x1a", "AB\r\n"},
                             FilterCase{"DosZeroConsoleEnd", 0, "x\ry", "X\r\nY\r\n"}),
                         case_name<FilterCase>);

// A zero byte is an ordinary character on both filter paths and in the host's modes: nothing after
// it is lost. File mode without host options keeps the DOS rule: the zero ends its line's text.
TEST(ZeroByte, IsACharacterExceptInFileModeWithoutHostOptions) {
  struct Case {
    std::vector<const char*> words;
    int version;
    std::string output;  // the file "out", or standard output in filter mode
  };
  const std::string input("a \0b \r\nc\r\n", 10);
  const Case cases[] = {
      {{"-fu"}, 5, std::string("A \0B \r\nC\r\n\x1a", 11)},
      {{"-ft"}, 5, std::string("a \0b\r\nc\r\n\x1a", 10)},
      {{"<in", "-fu"}, 1, std::string("A \0B \r\nC\r\n", 10)},
      {{"--unix", "-f"}, 5, std::string("a \0b \nc\n", 8)},
      {{"--unix", "-t", "in", "out"}, 5, std::string("a \0b\nc\n", 7)},
      {{"--unix", "--utf8", "in", "out"}, 5, std::string("a \0b \nc\n", 8)},
      {{"--codepage", "437", "-t", "in", "out"}, 5, std::string("a \0b\r\nc\r\n\x1a", 10)},
      {{"-t", "in", "out"}, 5, "ac\r\n\x1a"},
  };
  for (const Case& c : cases) {
    FakeDos dos;
    dos.dos_version = c.version;
    dos.files["in"] = input;
    dos.standard_input = input;
    EXPECT_EQ(run(dos, c.words), 0) << c.words[0];
    const bool filter = std::string(c.words.back()).find('f') != std::string::npos;
    EXPECT_EQ(filter ? dos.standard_output : dos.files["out"], c.output)
        << c.words[0] << " " << c.words[1] << " at DOS " << c.version;
  }
}

// The redirection words may stand on either side of the letters. They are taken out before the
// driver counts its words, so filter mode still finds the single one it wants.
TEST(FilterMode, DosOneReadsAndWritesTheRedirectedStreams) {
  FakeDos dos;
  dos.dos_version = 1;
  dos.files["in"] = "ab\r\nxy";
  EXPECT_EQ(run(dos, {"<in", "-fu", ">out"}), 0);
  // The last line has no line end in the input but gets one here, and no mark is added.
  EXPECT_EQ(dos.files["out"], "AB\r\nXY\r\n");
  EXPECT_EQ(dos.standard_output, "");
}

TEST(FilterMode, DosOneAtTheKeyboardEchoesWhatIsTyped) {
  FakeDos dos;
  dos.dos_version = 1;
  dos.terminal[kStandardInput] = dos.terminal[kStandardOutput] = true;
  dos.standard_input = "ab\rcd\x1a";
  EXPECT_EQ(run(dos, {"-fu"}), 0);
  // The typed CR is echoed as CR LF and the mark is not echoed. The cd was shown as it was typed,
  // yet it does not reach the output, because the mark ends its line.
  EXPECT_EQ(dos.echoed, "ab\r\ncd");
  EXPECT_EQ(dos.standard_output, "AB\r\n");
}

TEST(FilterMode, DosTwoSendsTheMarkStraightToStandardOutput) {
  FakeDos dos;
  dos.standard_input = "ab\r\ncd\r\n\x1a";
  dos.files["other"] = "not read";
  // On the direct path the < file is not read: the text comes from the console. The > file does
  // receive the lines, but the mark bypasses it and goes to the standard output handle.
  EXPECT_EQ(run(dos, {"-fu", ">out", "<other"}), 0);
  EXPECT_EQ(dos.files["out"], "AB\r\nCD\r\n");
  EXPECT_EQ(dos.standard_output, "\x1a");
}

TEST(FilterMode, OnATerminalEveryLineGoesOutAtItsLineEndAndTheMarkLast) {
  FakeDos dos;
  dos.terminal[kStandardOutput] = true;
  dos.standard_input = "a\r\nb\r\n";
  EXPECT_EQ(run(dos, {"-fu"}), 0);
  // Two lines of 3 bytes, letter, CR and LF, then the mark in a write of its own.
  EXPECT_EQ(dos.output_writes, (std::vector<std::size_t>{3, 3, 1}));
  EXPECT_EQ(dos.standard_output, "A\r\nB\r\n\x1a");
}

// Mends: failed reads and writes are reported and end the run with status 1.
TEST(Failures, AFailedReadEndsTheInputAndIsReported) {
  FakeDos dos;
  dos.files["in"] = "ab\r\ncd\r\nef\r\n";
  dos.read_fault = FakeDos::Fault{"in", 5, EIO};
  EXPECT_EQ(run(dos, {"-u", "in", "out"}), 1);
  EXPECT_EQ(dos.files["out"], "AB\r\nC\x1a");
  EXPECT_EQ(dos.standard_error, "text: in: Input/output error\r\n");
}

TEST(Failures, AFailedWriteKeepsWhatReachedTheFile) {
  FakeDos dos;
  dos.files["in"] = "ab\r\ncd\r\n";
  dos.write_fault = FakeDos::Fault{"out", 4, ENOSPC};
  EXPECT_EQ(run(dos, {"-u", "in", "out"}), 1);
  EXPECT_EQ(dos.files["out"], "AB\r\n");
  EXPECT_EQ(dos.standard_error, "text: out: No space left on device\r\n");
  EXPECT_EQ(dos.standard_output, "");
}

TEST(Failures, OnTheDirectConsolePath) {
  FakeDos dos;
  dos.standard_input = "ab\r\ncd\r\n";
  dos.read_fault = FakeDos::Fault{FakeDos::kInputName, 4, EIO};
  EXPECT_EQ(run(dos, {"-fu"}), 1);
  EXPECT_EQ(dos.standard_output, "AB\r\n\x1a");
  EXPECT_EQ(dos.standard_error, "text: standard input: Input/output error\r\n");

  FakeDos full;
  full.standard_input = "ab\r\ncd\r\n";
  full.write_fault = FakeDos::Fault{FakeDos::kOutputName, 2, ENOSPC};
  EXPECT_EQ(run(full, {"-fu"}), 1);
  EXPECT_EQ(full.standard_output, "AB");
  EXPECT_EQ(full.standard_error, "text: standard output: No space left on device\r\n");
}

TEST(StartOfRun, AStandardInputThatCannotBeOpened) {
  FakeDos dos;
  dos.files["out"] = "old";
  EXPECT_EQ(run(dos, {"<missing", ">out", "-fu"}), 1);
  // The fixed line comes first and the cause after it, both on standard error.
  EXPECT_EQ(dos.standard_error,
            "Can't open stdin file\r\nCannot open missing: No such file or directory.\r\n");
  EXPECT_EQ(dos.files["out"], "") << "the > file is already emptied";
}

// With no standard output to write to, both lines go to standard error.
TEST(StartOfRun, AStandardOutputThatCannotBeCreated) {
  FakeDos dos;
  dos.unopenable.insert("bad");
  EXPECT_EQ(run(dos, {"-fu", ">bad"}), 1);
  EXPECT_EQ(dos.standard_error,
            "Can't create stdout file\r\nCannot open bad: Permission denied.\r\n");
}

TEST(StartOfRun, AStandardErrorThatCannotBeOpenedEndsSilently) {
  FakeDos dos;
  // A run without words reserves for the standard streams only, and the last of these reservations
  // belongs to standard error. With that stream missing there is nowhere to report to, so the
  // status is the one sign of the failure.
  dos.failing_reservation = reservations_of({}) - 1;
  dos.standard_input = "x\r\n";
  EXPECT_EQ(run(dos, {"-fu"}), 1);
  EXPECT_EQ(dos.standard_output, "");
  EXPECT_EQ(dos.standard_error, "");
}

TEST(StartOfRun, AppendsToAStandardOutputFile) {
  FakeDos dos;
  dos.files["log"] = "old\r\n";
  dos.standard_input = "x\r\n\x1a";
  EXPECT_EQ(run(dos, {"-fu", ">>log"}), 0);
  // The old text stays in front. The log gets no mark, since on the direct path that goes to the
  // standard output handle.
  EXPECT_EQ(dos.files["log"], "old\r\nX\r\n");
}

}  // namespace
}  // namespace text
