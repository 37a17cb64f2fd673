// The real program in scripted mode, end to end over the sample database in examples/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "case_name.h"
#include "child_program.h"
#include "exit_status.h"
#include "version.h"

namespace mergeloom {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// The keys of a whole conversion of SAMPLE: the title, the instructions, the name, the data
// drive, the output drive, the field listing.
std::string conversion_keys(std::string_view enter, std::string_view data_drive = "A",
                            std::string_view output_drive = "B") {
  // An empty answer contributes the line end alone, which is a bare Enter. With "\n" and the
  // default drives the result is "\n\nSAMPLE\nA\nB\n\n": six answers, six line ends.
  std::string keys;
  for (std::string_view answer :
       {std::string_view(), std::string_view(), std::string_view("SAMPLE"), data_drive,
        output_drive, std::string_view()}) {
    keys += answer;
    keys += enter;
  }
  return keys;
}

// Row `number` of a printout, counted from 1, without its line end. The printout must have that
// many rows: past the last one `find` gives npos, npos + 1 wraps to 0, and the count starts again
// at the first row. A last row without a line end is returned whole, since `substr` cuts an
// overlong length.
std::string row(const std::string& printout, int number) {
  std::size_t start = 0;
  for (int i = 1; i < number; ++i) start = printout.find('\n', start) + 1;
  return printout.substr(start, printout.find('\n', start) - start);
}

// One command line, without the program's own name, and how the program must answer it.
struct CommandLineCase {
  std::vector<std::string> arguments;
  int status;
  // Only a prefix, so the help text may go on after its first line; an empty string matches
  // whatever was printed.
  std::string out_begins;
  bool message_on_stderr;
};
// GoogleTest finds this overload by argument-dependent lookup and shows the arguments in a failure
// message instead of the raw bytes of the struct.
void PrintTo(const CommandLineCase& c, std::ostream* os) {
  for (const auto& a : c.arguments) *os << a << " ";
}

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, ExitsWithItsStatus) {
  const CommandLineCase& c = GetParam();
  std::vector<std::string> arguments = {MERGELOOM_BINARY};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const auto result = run_program(arguments, "");
  EXPECT_EQ(result.status, c.status);
  EXPECT_TRUE(result.out.starts_with(c.out_begins)) << result.out;
  if (c.message_on_stderr) {
    EXPECT_TRUE(result.err.starts_with("mergeloom: ")) << result.err;
    // The first line end is also the last character, so the message is exactly one line.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    // The empty prefix above would accept any output, so a refused command line needs this
    // stricter check.
    EXPECT_EQ(result.out, "");
  } else {
    EXPECT_EQ(result.err, "");
  }
}

// The last case pairs a valid option with an unknown one: the whole command line is refused with
// status 2 and the help is not printed.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    testing::Values(
        CommandLineCase{{"--help"}, 0, "Usage: mergeloom [--drive X=DIR]...\n", false},
        CommandLineCase{
            {"--version"}, 0, std::string("mergeloom ") + mergeloom::kVersion + "\n", false},
        CommandLineCase{{"SALES"}, 2, "", true}, CommandLineCase{{"--drive"}, 2, "", true},
        CommandLineCase{{"--drive", "Z=/tmp"}, 2, "", true},
        CommandLineCase{{"--help", "-x"}, 2, "", true}),
    [](const testing::TestParamInfo<CommandLineCase>& info) {
      // Test names within a suite must be unique, so the name is built from all the arguments:
      // "--drive " alone and "--drive Z=/tmp " start from different words.
      std::string words;
      for (const auto& a : info.param.arguments) words += a + " ";
      return mergeloom::testing_support::case_name(words);
    });

class LineEndTest : public testing::TestWithParam<std::string> {};

TEST_P(LineEndTest, ConvertsTheSampleIntoTheExpectedMergeFile) {
  // Separate directories for the two drives show that the merge file goes to the output drive and
  // not beside the data.
  TempDir data, output;
  copy_sample(data.path());
  // Drive B is mapped here with a small letter but answered with a capital one, so the mapping
  // must not depend on case.
  const auto result = run_program({MERGELOOM_BINARY, "--drive", "A=" + data.path().string(),
                                   "--drive", "b=" + output.path().string()},
                                  conversion_keys(GetParam()));
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(read_file(output / "SAMPLE.WP"), read_file(kExamples / "expected" / "SAMPLE.WP"));

  const auto printouts = split_printouts(result.out);
  // One printout for each of the six answers waited for, and one for the closing screen.
  ASSERT_EQ(printouts.size(), 7u) << result.out;
  EXPECT_EQ(row(printouts[0], 13), std::string(26, ' ') + "MERGELOOM");
  EXPECT_EQ(row(printouts[2], 1), "What is the name of the file to be converted (No extensions)?");
  // The listing has three rows above its fields, so field n stands on row n + 3: field 1 on row 4,
  // field 6 on row 9.
  EXPECT_EQ(row(printouts[5], 4), " 1   NAME = 20");
  EXPECT_EQ(row(printouts[5], 9), " 6   PHONE = 12");
  EXPECT_EQ(row(printouts[6], 1),
            "Conversion of the \"SAMPLE\" database to \"SAMPLE.WP\" is now completed.");
  EXPECT_EQ(row(printouts[6], 7), "    to use with WordPerfect's merge program.");
}

// CR LF has to count as a single Enter. Taken as two, the LF would answer the next question with
// nothing and the later answers would shift.
INSTANTIATE_TEST_SUITE_P(Enter, LineEndTest, testing::Values("\r", "\n", "\r\n"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           // The parameters are control characters, which a test name cannot hold,
                           // so each gets a word.
                           return info.param == "\r"   ? std::string("CR")
                                  : info.param == "\n" ? std::string("LF")
                                                       : std::string("CRLF");
                         });

TEST(SampleDatabase, IsWhatItsScriptMakes) {
  if (std::system("command -v python3 > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  TempDir made;
  const std::string command =
      "python3 " + (kExamples / "make_sample_db.py").string() + " " + made.path().string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  // The expected merge file is compared too, so the script and all three stored files have to
  // change together.
  for (const char* name : {"SAMPLE.HDR", "SAMPLE.DTA", "expected/SAMPLE.WP"}) {
    EXPECT_EQ(read_file(made / name), read_file(kExamples / name)) << name;
  }
}

TEST(ScriptedRun, EveryDriveIsTheCurrentDirectoryUnlessMapped) {
  TempDir here;
  copy_sample(here.path());
  // Neither answer has a mapping, so both the data and the merge file belong in the working
  // directory given as the last argument.
  const auto result = run_program({MERGELOOM_BINARY}, conversion_keys("\n", "a", "@"), here.path());
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(here / "SAMPLE.WP"), read_file(kExamples / "expected" / "SAMPLE.WP"));
}

TEST(ScriptedRun, TheEndOfTheInputAtAnAnswerIsBreak) {
  // Two Enters pass the title and the instructions; the input then ends inside the name, before
  // its Enter.
  const auto result = run_program({MERGELOOM_BINARY}, "\n\nSAM");
  EXPECT_EQ(result.status, kExitBreak);
  const auto printouts = split_printouts(result.out);
  ASSERT_EQ(printouts.size(), 4u);
  // What was typed stays on the question's row, and *Break* starts a row of its own below it.
  EXPECT_EQ(row(printouts[3], 1),
            "What is the name of the file to be converted (No extensions)? SAM");
  EXPECT_EQ(row(printouts[3], 2), "*Break*");
}

TEST(ScriptedRun, TheGeneralErrorReportEndsWithStatusOne) {
  TempDir here;
  write_file(here / "BAD.HDR", "NAME\r\n20\r\nCITY\r\n");  // no length after CITY
  write_file(here / "BAD.DTA", "");
  const auto result = run_program({MERGELOOM_BINARY}, "\n\nBAD\nA\nA\n\n", here.path());
  EXPECT_EQ(result.status, kExitFailed) << result.err;
  const auto printouts = split_printouts(result.out);
  ASSERT_FALSE(printouts.empty());
  EXPECT_NE(printouts.back().find("Error # 62  has occurred in line 1200"), std::string::npos)
      << printouts.back();
  // A failed conversion leaves no merge file behind, not even an empty one.
  EXPECT_FALSE(fs::exists(here / "BAD.WP"));
}

// After the last screen, standard error says what the not-ready dialog could not: which
// mapping names a directory that does not exist.
TEST(ScriptedRun, AMappedDirectoryThatDoesNotExistIsNamedOnStandardError) {
  TempDir here;
  copy_sample(here.path());
  const std::string gone = (here / "gone").string();
  // Drive A is left unmapped and finds the sample in the working directory, so the missing
  // directory of drive B is the only obstacle.
  const auto result =
      run_program({MERGELOOM_BINARY, "--drive", "B=" + gone}, conversion_keys("\n"), here.path());
  EXPECT_EQ(result.status, kExitBreak);
  const auto printouts = split_printouts(result.out);
  ASSERT_FALSE(printouts.empty());
  EXPECT_NE(printouts.back().find("Disk is not ready"), std::string::npos) << printouts.back();
  EXPECT_EQ(result.err, "mergeloom: drive B is mapped to " + gone +
                            ", which does not exist: make that directory, or give --drive "
                            "B=DIR for one that does\n");
}

TEST(ScriptedRun, CtrlCAtAKeyWaitIsBreak) {
  const auto result = run_program({MERGELOOM_BINARY}, "\x03");
  EXPECT_EQ(result.status, kExitBreak);
  const auto printouts = split_printouts(result.out);
  // The title, then the screen as the Break left it.
  ASSERT_EQ(printouts.size(), 2u);
  EXPECT_NE(printouts[1].find("*Break*"), std::string::npos) << printouts[1];
}

TEST(ScriptedRun, EachPrintoutArrivesBeforeTheNextKeyIsSent) {
  // The keys go in one step at a time with the input still open. A printout held back in a buffer
  // until the program ends would never arrive, and the wait for it would fail.
  ChildProgram program({MERGELOOM_BINARY});
  ASSERT_TRUE(program.wait_for_printout("MERGELOOM"));
  program.send("\x1b");  // Esc alone: a key of its own even while the input stays open
  ASSERT_TRUE(program.wait_for_printout("  This program allows you to convert"));
  program.send("\r");
  ASSERT_TRUE(program.wait_for_printout("What is the name of the file"));
  // Byte 82 hex is e acute in code page 437; the printout must show it as the UTF-8 character
  // U+00E9.
  program.send("A\x82\r");
  ASSERT_TRUE(program.wait_for_printout("Which drive has the data (No colon)?"));
  EXPECT_NE(program.last_printout().find("(No extensions)? A\u00e9\n"), std::string::npos)
      << program.last_printout();
  EXPECT_EQ(program.finish(), kExitBreak);
  EXPECT_EQ(program.err, "");
}

TEST(ScriptedRun, AReaderThatStopsReadingDoesNotCutTheConversionShort) {
  TempDir data, output;
  copy_sample(data.path());
  ChildProgram program({MERGELOOM_BINARY, "--drive", "A=" + data.path().string(), "--drive",
                        "B=" + output.path().string()});
  ASSERT_TRUE(program.wait_for_printout("MERGELOOM"));
  // Closed only after the title has come, so the program is already running when its later
  // printouts meet a pipe without a reader. Such a write raises SIGPIPE or fails with EPIPE, and
  // neither may end the conversion.
  program.close_output();
  program.send(conversion_keys("\r"));
  EXPECT_EQ(program.finish(), 0);
  EXPECT_EQ(read_file(output / "SAMPLE.WP"), read_file(kExamples / "expected" / "SAMPLE.WP"));
}

}  // namespace
}  // namespace mergeloom
