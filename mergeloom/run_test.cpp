/*
 * Plays whole runs of the converter on a fake console, fake drives and fake storage, and compares
 * screens, files, hints and exit status. FakeRun takes the typed keys as one string, and the
 * console keeps the screen as it stood at each wait for input. When the keys run out, the run ends
 * as if Break had been pressed, which many cases use to stop at a chosen prompt. The last two
 * tests make a request to end come at each check in turn and compare every result with what a
 * whole run gives.
 */
#include "run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "dos_error.h"
#include "exit_status.h"
#include "fake_run.h"
#include "line_numbers.h"
#include "screen.h"

namespace mergeloom {
namespace {

using testing_support::NamedByWhat;

// The standard answers: a key for the title and the instructions, SALES, A and B, and a key
// for the field listing.
const std::string kAnswers = kSampleAnswers;
// kAnswers stops short of the key for the field listing; the added "x" is that key and carries the
// run through to the end.
const std::string kStandardKeys = kAnswers + "x";

// A screen given as rows at their row numbers (1 to 25).
std::string screen_with(const std::vector<std::pair<int, std::string>>& rows) {
  std::vector<std::string> all(25);
  for (const auto& [row, text] : rows) all[row - 1] = text;
  return screen_of(all);
}

// These questions end in a question mark that the texts in run.cpp do not have; it is added when
// the answer is asked for.
const std::string kFileNameQuestion =
    "What is the name of the file to be converted (No extensions)?";
const std::string kSampleDataDriveQuestion = "Which drive has the data (No colon)?";
const std::string kOutputDriveQuestion = "Which drive for the output file (No colon)?";
const std::string kPressAnyKey = "Press any key to continue . . .";

using Flow = FakeRun;

TEST(RunFlow, AWholeConversionScreenByScreen) {
  Flow flow;
  flow.with_database();
  flow.run(kStandardKeys);
  EXPECT_EQ(flow.status, 0);
  EXPECT_TRUE(flow.console.ended());
  EXPECT_EQ(flow.console.keys_left(), 0u);
  EXPECT_EQ(flow.merge(), new_merge_file(kSampleRecords));
  EXPECT_EQ(flow.storage.open_handles(), 0);

  const auto& waits = flow.console.waits();
  // Six waits: the title, the instructions, the three questions and the field listing. The
  // conversion itself asks for nothing, so its report is checked on the final screen.
  ASSERT_EQ(waits.size(), 6u);
  // Column 27 means 26 blanks before the title, and likewise 25 and 28 blanks for columns 26 and
  // 29.
  EXPECT_EQ(waits[0],
            screen_with({{13, std::string(26, ' ') + "MERGELOOM"},
                         {15, std::string(25, ' ') + "Data File Conversion Program"},
                         {19, std::string(28, ' ') + "Converts database files for merging"},
                         {25, kPressAnyKey}}));
  // Two heading rows, two empty ones, 16 rows of text and four more empty ones put the prompt on
  // row 25. Row 12 is expected without the blank that ends its text, because the screen's text
  // form leaves off trailing blanks; the next test reads that row itself.
  EXPECT_EQ(waits[1],
            screen_of({
                std::string(26, ' ') + "MERGELOOM",
                std::string(25, ' ') + "Data File Conversion Program",
                "",
                "",
                "  This program allows you to convert any PC-FILE data file into the required",
                "format for use by WordPerfect's MERGE program.",
                "",
                "  Before beginning, you should be sure that both the xxxxx.DTA and the",
                "xxxxx.HDR files are in any drive, and that there is sufficient disk space",
                "to receive the resulting xxxxx.WP file.",
                "",
                "  Also, you must have booted BASIC (or compiled the program) using",
                "the /S:xxxx option, allowing for total bytes per record.",
                "",
                "  You may wish to sort and selectively `clone' the PC-FILE data before using",
                "this conversion program, although if you have WordPerfect's SORT program, you",
                "can sort and select after the conversion.",
                "",
                "  If you have a large database or intend to convert often, it would be wise",
                "to compile this program first.",
                "",
                "",
                "",
                "",
                kPressAnyKey,
            }));
  EXPECT_EQ(waits[2], screen_of({kFileNameQuestion}));
  EXPECT_EQ(waits[3], screen_of({kFileNameQuestion + " SALES", kSampleDataDriveQuestion}));
  EXPECT_EQ(waits[4], screen_of({kFileNameQuestion + " SALES", kSampleDataDriveQuestion + " A",
                                 kOutputDriveQuestion}));
  EXPECT_EQ(waits[5], screen_with({{1, "For your information, the following fields and lengths"},
                                   {2, "apply to each record in the \"SALES\" database."},
                                   {4, " 1   NAME = 10"},
                                   {5, " 2   CITY = 15"},
                                   {25, kPressAnyKey}}));
  EXPECT_EQ(flow.console.final_screen(),
            screen_of({
                "Conversion of the \"SALES\" database to \"SALES.WP\" is now completed.",
                "",
                "NOTE: The SALES.WP file is a DOS file and has miscellaneous",
                "    characters at the end. Retrieve this file using WordPerfect's",
                "    ALT-F1 (Extended Features) as a DOS (ASCII) file and then",
                "    re-save it as you normally do.  The file will then be ready",
                "    to use with WordPerfect's merge program.",
            }));
  // The end step goes to row 23 and then makes one line end, which leaves the cursor at the start
  // of row 24.
  EXPECT_EQ(flow.screen.row(), 24);
  EXPECT_EQ(flow.screen.column(), 1);
}

TEST(RunFlow, TheInstructionRowWithItsTrailingBlank) {
  Flow flow;
  std::string row12;
  // The row has to be read while the instructions are up, so the hook waits for their last text,
  // when row 12 is long complete. The single key passes the title, and the run then ends at the
  // instructions' wait.
  flow.console.when_shown("to compile this program first.",
                          [&] { row12 = flow.screen.row_text(12); });
  flow.run("x");
  EXPECT_EQ(row12.substr(0, 67),
            "  Also, you must have booted BASIC (or compiled the program) using ");
  // The visible text is 66 characters of an 80-column row, so 14 blanks remain: the one printed
  // after "using" and 13 never written.
  EXPECT_EQ(row12.substr(66), std::string(14, ' '));
}

TEST(RunFlow, TheAnswersMakeThePathsAndTheReport) {
  Flow flow;
  flow.storage.put_file("mydata.hdr", kSampleHeader);
  flow.storage.put_file("MYDATA.dta", kSampleData);
  // Typed as "mydata.dta" with drive "a": the extension is cut, and both input files are found
  // although their names differ in case from the paths made. The output keeps the name as it was
  // typed.
  flow.run("xxmydata.dta\na\nB\nx");
  EXPECT_EQ(flow.storage.file("out/mydata.WP"), new_merge_file(kSampleRecords));
  // 131 characters are the first three rows with their line ends: 69 for the first, 1 for the
  // empty one and 61 for the note.
  EXPECT_EQ(flow.console.final_screen().substr(0, 131),
            "Conversion of the \"mydata\" database to \"mydata.WP\" is now completed.\n"
            "\nNOTE: The mydata.WP file is a DOS file and has miscellaneous\n");
}

// Each case types fewer answers than the run needs, so it stops at the first prompt left open, and
// "*Break*" is the last row.
struct QuestionCase {
  const char* what;
  std::string keys;
  std::vector<std::string> rows;  // the screen at the listing's wait is not reached: Break
};
void PrintTo(const QuestionCase& c, std::ostream* os) {
  *os << c.what;
}

// The two comma cases differ because of how the question is asked. The name's question is printed
// by a step of its own and read with an empty prompt, so a redo shows only "? "; the drive
// question is handed to the read itself and comes back whole. In the blank drive case both the
// empty line and the three blanks bring the question again, and "A" is taken on its third row.
std::vector<QuestionCase> question_cases() {
  return {
      {"a name of 9 or more characters",
       "xxABCDEFGHIJ\nABCDEFGH\n",
       {kFileNameQuestion + " ABCDEFGHIJ", "Maximum 8 characters in filename? ABCDEFGH",
        kSampleDataDriveQuestion, "*Break*"}},
      {"the cut before the length check",
       "xxABCDEFGH.XYZ\n",
       {kFileNameQuestion + " ABCDEFGH.XYZ", kSampleDataDriveQuestion, "*Break*"}},
      {"empty and blank drive answers",
       "xxS\n\n   \nA\n",
       {kFileNameQuestion + " S", kSampleDataDriveQuestion, kSampleDataDriveQuestion + "",
        kSampleDataDriveQuestion + " A", kOutputDriveQuestion, "*Break*"}},
      {"a comma: Redo from start for the name",
       "xxA,B\nS\n",
       {kFileNameQuestion + " A,B", "?Redo from start", "? S", kSampleDataDriveQuestion,
        "*Break*"}},
      {"a comma: Redo from start for a drive",
       "xxS\nA,B\n",
       {kFileNameQuestion + " S", kSampleDataDriveQuestion + " A,B", "?Redo from start",
        kSampleDataDriveQuestion, "*Break*"}},
      {"Break while typing", "xxSAL", {kFileNameQuestion + " SAL", "*Break*"}},
  };
}

class RunFlowQuestion : public testing::TestWithParam<QuestionCase> {};

TEST_P(RunFlowQuestion, ChecksAndRepeats) {
  const QuestionCase& c = GetParam();
  Flow flow;
  // No database is put into the storage, since these cases end before the header is read.
  flow.run(c.keys);
  EXPECT_EQ(flow.status, kExitBreak) << c.what;
  EXPECT_TRUE(flow.console.ended()) << c.what;
  EXPECT_EQ(flow.console.final_screen(), screen_of(c.rows)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(RunFlow, RunFlowQuestion, testing::ValuesIn(question_cases()),
                         NamedByWhat());

TEST(RunFlow, AQuotedNameKeepsItsBlanks) {
  Flow flow;
  flow.storage.put_file(" A B.HDR", kSampleHeader);
  flow.storage.put_file(" A B.DTA", kSampleData);
  // The quotes do not become part of the name, but the blank before A does, so the files are " A
  // B.HDR" and " A B.DTA" and the output is " A B.WP".
  flow.run("xx\" A B\"\nA\nB\nx");
  EXPECT_EQ(flow.storage.file("out/ A B.WP"), new_merge_file(kSampleRecords));
  EXPECT_TRUE(flow.shown("apply to each record in the \" A B\" database."));
}

TEST(RunFlow, TheLongRecordWarningWaitsThenTheConversionGoesOn) {
  Flow flow;
  // The record is 129 characters, an L and 128 blanks, and then one byte that ends it. That byte
  // is an x here instead of a line feed, and the merge record holds just the L, so neither the
  // blanks nor the x reach the output.
  flow.with_database("LONG\r\n129\r\n", "L" + std::string(128, ' ') + "x");
  // One key more than the standard ones, for the wait of the long record warning, which is the
  // seventh.
  flow.run(kStandardKeys + "x");
  const auto& waits = flow.console.waits();
  ASSERT_EQ(waits.size(), 7u);
  EXPECT_EQ(waits[6], screen_with({{1,
                                    "The total length of each record is 129   Make sure you "
                                    "have booted"},
                                   {2, "BASIC using the /S: option."},
                                   {25, kPressAnyKey}}));
  EXPECT_EQ(flow.merge(), new_merge_file("L\x12\n\x05\n"));
}

TEST(RunFlow, BreakAtAKeyWaitEndsTheProgram) {
  Flow flow;
  flow.with_database();
  flow.run(kAnswers);  // no key for the listing
  EXPECT_EQ(flow.status, kExitBreak);
  EXPECT_TRUE(flow.console.ended());
  EXPECT_TRUE(flow.hints.empty()) << "the screen says it all";
  // The listing comes before the conversion, so a Break at its wait must leave no merge file
  // behind.
  EXPECT_FALSE(flow.storage.has_file("out/SALES.WP"));
  // From row 25 the line end scrolls: "*Break*" is written on row 24, then the end's line end
  // scrolls it to row 23.
  EXPECT_EQ(flow.screen.row_text(23).substr(0, 8), "*Break* ");
  // The prompt stays where it was: the line ends scrolled only the rows above row 25.
  EXPECT_EQ(flow.screen.row_text(25).substr(0, 31), kPressAnyKey);
}

// After a run that did not complete, lines for standard error where the screens cannot help: a
// drive mapped to a directory that does not exist, a header of more fields than the listing
// shows. None when the run completed, or for a cause the screens tell.
struct HintCase {
  const char* what;
  int fields;               // of the header SALES.HDR (each of length 1)
  bool output_dir_missing;  // drive B mapped to "gone", which does not exist
  bool made_at_the_dialog;  // ... until the not-ready dialog, where it is made and a key given
  int status;
  std::vector<std::string> hints;
};
void PrintTo(const HintCase& c, std::ostream* os) {
  *os << c.what;
}

class RunHints : public testing::TestWithParam<HintCase> {};

// Builds a header of one-character fields and one record to match. For two fields the header names
// F1 and F2 and the record is "bc", because k starts at 1; k % 26 keeps the values within the
// lower case letters when there are more than 26 fields.
TEST_P(RunHints, SayWhatTheScreensCannot) {
  const HintCase& c = GetParam();
  Flow flow;
  std::string header;
  std::string record;
  for (int k = 1; k <= c.fields; ++k) {
    header += "F" + std::to_string(k) + "\r\n1\r\n";
    record += static_cast<char>('a' + k % 26);
  }
  flow.with_database(header, record + "\n");
  if (c.output_dir_missing) flow.drives.map_drive('B', "gone");
  if (c.made_at_the_dialog) {
    // The directory appears while the dialog is on the screen, so the key that follows resumes a
    // step that now succeeds. Without the hook the step fails again and finds no key left, which
    // gives the Break of the first case.
    flow.console.when_shown("Disk is not ready", [&] { flow.storage.add_directory("gone"); });
  }
  // The extra key answers the not-ready dialog or the general error report; the cases that
  // complete without a dialog do not need it.
  flow.run(kStandardKeys + "x");
  EXPECT_EQ(flow.status, c.status);
  EXPECT_EQ(flow.hints, c.hints);
}

// 42 and 43 fields stand on either side of the listing's limit: the first completes without a
// hint, the second fails and names both the limit and the 200 fields of batch mode.
INSTANTIATE_TEST_SUITE_P(
    RunFlow, RunHints,
    testing::Values(
        HintCase{"a mapped output directory that does not exist, then Break",
                 2,
                 true,
                 false,
                 kExitBreak,
                 {"drive B is mapped to gone, which does not exist: make that directory, or give "
                  "--drive B=DIR for one that does"}},
        HintCase{"the directory made at the dialog", 2, true, true, kExitCompleted, {}},
        HintCase{"43 fields: error 5 at the listing",
                 43,
                 false,
                 false,
                 kExitFailed,
                 {"A:SALES.HDR has 43 fields, more than the 42 the field listing can show (error "
                  "5); mergeloom --batch converts databases of up to 200 fields"}},
        HintCase{"42 fields are listed", 42, false, false, kExitCompleted, {}},
        HintCase{"a run that completes tells nothing more", 2, false, false, kExitCompleted, {}}),
    NamedByWhat());

// A request from outside to end the program (a termination, a hangup, an interrupt sent to it)
// that comes at any step or key wait of a whole run ends it as Break does: the screen as it
// stood, a line end and *Break*, then the end's line end; the merge file, where it was opened,
// closed whole (its records so far, the mark, whole blocks); no file left open; status 130.
TEST(RunFlow, AnOutsideBreakAtAnyMomentEndsAsBreakDoes) {
  std::string data;
  for (int r = 0; r < 40; ++r) {
    // The blanks inside the name and the growing number vary the length of the values, so the
    // record ends fall at changing places in the blocks. The longest, "NAME39", three blanks and
    // "x", is exactly 10 characters, so resize only pads and never cuts.
    std::string name = "NAME" + std::to_string(r) + std::string(r % 4, ' ') + "x";
    name.resize(10, ' ');
    data += name + "CITY" + std::string(11, static_cast<char>('a' + r % 26)) + "\n";
  }
  // The 40 records of 26 bytes make 1040 bytes of data, so the size of 256 forces several batches,
  // and a Break can also fall between them.
  for (std::size_t batch : {kBatchBytes, std::size_t{256}}) {
    Flow whole;
    whole.batch_bytes = batch;
    whole.with_database(kSampleHeader, data);
    // A check number that is never reached makes this run complete while its checks are counted.
    // That count bounds the loop below, so the request is tried at each of them, the last
    // included.
    whole.console.request_break_at_check(std::uint64_t{1} << 62);  // counts, never comes
    whole.run(kStandardKeys);
    ASSERT_EQ(whole.status, kExitCompleted);
    const std::string records = whole.merge().substr(0, whole.merge().find('\x1a'));
    const std::uint64_t checks = whole.console.break_checks();
    ASSERT_GT(checks, 40u) << "a request is looked for at every record at least";
    int cut_short = 0;  // runs that ended with some of the records written
    for (std::uint64_t check = 1; check <= checks; ++check) {
      Flow flow;
      flow.batch_bytes = batch;
      flow.with_database(kSampleHeader, data);
      flow.console.request_break_at_check(check);
      flow.run(kStandardKeys);
      const std::string what =
          "check " + std::to_string(check) + ", batch " + std::to_string(batch);
      EXPECT_EQ(flow.status, kExitBreak) << what;
      // The expected screen grows from the one at the moment of the request by just what the
      // ending writes, so anything else printed after the request fails the comparison.
      Screen expected = flow.console.screen_at_break();
      expected.line_end();
      expected.print("*Break*");
      expected.line_end();
      EXPECT_EQ(flow.console.final_screen(), expected.to_string()) << what;
      EXPECT_EQ(flow.storage.open_handles(), 0) << what;
      // A request before the merge file was opened leaves none, and then there is nothing more to
      // check.
      if (!flow.storage.has_file("out/SALES.WP")) continue;
      const std::string merge = flow.merge();
      const std::size_t mark = merge.find('\x1a');
      ASSERT_NE(mark, std::string::npos) << what;
      EXPECT_EQ(merge.size() % 128, 0u) << what;
      // The mark must lie in the last block, with no spare block after it. A mark at 300 needs 3 *
      // 128 = 384 bytes; a mark at 128 starts a second block and needs 256.
      EXPECT_EQ(merge.size(), (mark / 128 + 1) * 128) << what;
      // What stands before the mark has to be a beginning of the whole run's records. If a run
      // wrote more than that, the first substr would come out shorter and the two would differ.
      EXPECT_EQ(records.substr(0, mark), merge.substr(0, mark)) << what;
      if (mark > 0 && mark < records.size()) ++cut_short;
    }
    // Guards the loop itself: the checks above would also pass if each request came before the
    // first record or after the last, so at least 40 runs must have stopped in between.
    EXPECT_GE(cut_short, 40) << "batch " << batch;
  }
}

// The same request, with the merge file's close failing at its sync: the failure line of the
// end of the program follows *Break*, and the file is left as the failed close left it.
TEST(RunFlow, AnOutsideBreakWhoseCloseFailsEndsWithTheFailureLine) {
  std::string data;
  // Adding 10 gives every number two digits, so each name is 6 characters and 4 blanks and the
  // records keep their fixed width.
  for (int r = 0; r < 40; ++r) data += "NAME" + std::to_string(r + 10) + "    CITY           \n";
  Flow whole;
  whole.with_database(kSampleHeader, data);
  whole.console.request_break_at_check(std::uint64_t{1} << 62);  // counts, never comes
  whole.run(kStandardKeys);
  ASSERT_EQ(whole.status, kExitCompleted);
  int closes_failed = 0;
  for (std::uint64_t check = 1; check <= whole.console.break_checks(); ++check) {
    Flow flow;
    flow.with_database(kSampleHeader, data);
    // Set for each run but felt only when a sync is made, which is why the failure lines are
    // expected only where the merge file exists.
    flow.storage.fail_next(FakeStorage::Call::kSync, EIO);
    flow.console.request_break_at_check(check);
    flow.run(kStandardKeys);
    const std::string what = "check " + std::to_string(check);
    EXPECT_EQ(flow.status, kExitBreak) << what;
    Screen expected = flow.console.screen_at_break();
    expected.line_end();
    expected.print("*Break*");
    expected.line_end();
    if (flow.storage.has_file("out/SALES.WP")) {
      ++closes_failed;
      // After the line end that follows "*Break*", the failure adds one line end before its text
      // and two after it, so an empty row stands above the message. The line named is that of the
      // end step, as no dialog is open, and the status stays that of a Break.
      expected.line_end();
      expected.print(std::string(error_name(kDiskMediaError)) + " in line " +
                     std::to_string(line::kEndProgram));
      expected.line_end();
      expected.line_end();
    }
    EXPECT_EQ(flow.console.final_screen(), expected.to_string()) << what;
  }
  // Makes sure that the failing close was reached in many runs, and not just that the runs without
  // a merge file passed.
  EXPECT_GT(closes_failed, 40);
}

}  // namespace
}  // namespace mergeloom
