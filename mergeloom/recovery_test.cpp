/*
 * Checks how ErrorHandler answers an error by its number and the line it came from: the step
 * resumes, the run re-enters at a prompt, or the program ends. The dialog tests put a Screen, a
 * FakeConsole and a handler together, type keys ahead, call the handler and then compare the way
 * it left, the screen and the keys not taken. Further tests look at the cursor, at a Break inside
 * a dialog and at RecoveringSteps, which runs a step again for as long as the handler returns. A
 * second table pins the texts of error_name.
 */
#include "recovery.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "dos_error.h"
#include "fake_console.h"
#include "line_numbers.h"
#include "screen.h"

namespace mergeloom {
namespace {

using testing_support::NamedByWhat;

// How handle_error left: "resume", "reenter 1040", "reenter 1080" or "end 10100".
std::string outcome_of(ErrorHandler& handler, int number, int line_number) {
  // A plain return means resume; the two exceptions carry the line to go back to or the handler
  // line that ended the run. BreakRequested is not caught here, so a case with too few keys fails
  // by that exception instead of yielding an outcome.
  try {
    handler.handle_error(number, line_number);
    return "resume";
  } catch (const ReenterAt& reentry) {
    return "reenter " + std::to_string(reentry.line);
  } catch (const EndRequested& end) {
    return "end " + std::to_string(end.handler_line);
  }
}

// Pads with empty rows up to 25, so a case lists rows only down to its last text. Six rows get 19
// empty ones after them, and an empty list stands for a blank screen.
std::string screen_of(const std::vector<std::string>& rows) {
  std::string out;
  for (const std::string& row : rows) out += row + "\n";
  for (std::size_t i = rows.size(); i < 25; ++i) out += "\n";
  return out;
}

const RunPaths kPaths{"A:SALES.HDR", "A:SALES.DTA", "B:SALES.WP"};
// 93 characters long, so on an 80-column row it wraps after "(R)e". The cases therefore expect it
// as substr(0, 80) and, on the next row, the other 13 characters.
const std::string kQuestion =
    "Do you wish to revise the (D)rive, (F)ilename, or mount the proper disk and (R)esume? "
    "(D,F,R)";

// The number and the line together choose the dialog: 53 at 1160 asks about the header file, 53 at
// 2010 about the data file, and 53 at 2040 gets the general report.
struct DialogCase {
  const char* what;
  int number;
  int line;
  std::string keys;
  std::string outcome;
  std::vector<std::string> rows;  // the screen after the handler, from "step" on row 1
  // Keys typed but not taken. The media error case types two keys and expects one left, which
  // shows that the report takes a single key.
  std::size_t keys_left = 0;
};
// GoogleTest finds this by argument-dependent lookup and prints the name of a failing case;
// without it the struct would be shown as raw bytes.
void PrintTo(const DialogCase& c, std::ostream* os) {
  *os << c.what;
}

// Where the screen is kept, the message stands on row 5: the cursor is on row 2 after "step", and
// three line ends come first. A rejected key repeats the question without those line ends, so the
// keys blank, newline and R give dialogs on rows 5, 8 and 11. An empty row list means that the
// handler cleared the screen before it left.
std::vector<DialogCase> dialog_cases() {
  return {
      {"disk full resumes",
       61,
       2240,
       "x",
       "resume",
       {"step", "", "", "", "Insufficient disk space.  Please correct and then . . .",
        "     Press any key to resume."}},
      {"write protection resumes",
       70,
       2040,
       "x",
       "resume",
       {"step", "", "", "", "Disk is write-protected.  Please correct and then . . .",
        "     Press any key to resume."}},
      {"not ready resumes",
       71,
       1160,
       "x",
       "resume",
       {"step", "", "", "", "Disk is not ready (door open?).  Please correct and then . . .",
        "     Press any key to resume."}},
      {"header not found, R resumes",
       53,
       1160,
       "r",
       "resume",
       {"step", "", "", "", "The file A:SALES.HDR was not found.", kQuestion.substr(0, 80),
        kQuestion.substr(80)}},
      {"header not found, D clears and re-enters at the drives", 53, 1160, "D", "reenter 1080", {}},
      {"header not found, f clears and re-enters at the name", 53, 1160, "f", "reenter 1040", {}},
      {"data not found, other keys ask again right below",
       53,
       2010,
       " \nR",
       "resume",
       {"step", "", "", "", "The file A:SALES.DTA was not found.", kQuestion.substr(0, 80),
        kQuestion.substr(80), "The file A:SALES.DTA was not found.", kQuestion.substr(0, 80),
        kQuestion.substr(80), "The file A:SALES.DTA was not found.", kQuestion.substr(0, 80),
        kQuestion.substr(80)}},
      {"improper name clears and re-enters at the name",
       64,
       1160,
       "",
       "reenter 1040",
       {"You have used an improper filename."}},
      {"field overflow ends",
       50,
       2020,
       "x",
       "end 10020",
       {"step", "", "", "", "A field overflow has occurred.  You must reboot BASIC using the",
        "/s: option to allocate bytes for record lengths in excess", "of 128 bytes.",
        "Press any key to return to DOS."}},
      {"input past end: the general report",
       62,
       1200,
       "x",
       "end 10100",
       {"step", "", "", "", "Error # 62  has occurred in line 1200",
        " Please refer to the BASIC manual and correct before running the program", "",
        "Press any key to return to DOS."}},
      {"file not found elsewhere: the general report",
       53,
       2040,
       "x",
       "end 10100",
       {"step", "", "", "", "Error # 53  has occurred in line 2040",
        " Please refer to the BASIC manual and correct before running the program", "",
        "Press any key to return to DOS."}},
      {"media error: the general report",
       72,
       2178,
       "xy",
       "end 10100",
       {"step", "", "", "", "Error # 72  has occurred in line 2178",
        " Please refer to the BASIC manual and correct before running the program", "",
        "Press any key to return to DOS."},
       1},
  };
}

class RecoveryDialog : public testing::TestWithParam<DialogCase> {};

TEST_P(RecoveryDialog, ShowsItsScreenAndEndsItsWay) {
  const DialogCase& c = GetParam();
  Screen screen;
  FakeConsole console(screen);
  ErrorHandler handler(screen, console, kPaths);
  // Text already on the screen tells a handler that writes below it from one that clears first.
  screen.print("step");
  screen.line_end();
  console.type(c.keys);
  EXPECT_EQ(outcome_of(handler, c.number, c.line), c.outcome) << c.what;
  EXPECT_EQ(screen.to_string(), screen_of(c.rows)) << c.what;
  EXPECT_EQ(console.keys_left(), c.keys_left) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Recovery, RecoveryDialog, testing::ValuesIn(dialog_cases()),
                         NamedByWhat());

TEST(Recovery, TheGeneralReportLineEndsInABlank) {
  Screen screen;
  FakeConsole console(screen);
  ErrorHandler handler(screen, console, kPaths);
  console.type("x");
  outcome_of(handler, 62, 1200);
  // The handler starts on row 1 here, with no "step" above it, so its three line ends put the
  // report on row 4.
  EXPECT_EQ(screen.row_text(4).substr(0, 38), "Error # 62  has occurred in line 1200 ");
}

TEST(Recovery, TheImproperNameScreenLeavesTheCursorOnRow3) {
  Screen screen;
  FakeConsole console(screen);
  ErrorHandler handler(screen, console, kPaths);
  // No key is typed, because this error is answered without a wait; a wait would throw
  // BreakRequested out of outcome_of.
  outcome_of(handler, 64, 2040);
  EXPECT_EQ(screen.row(), 3);
  EXPECT_EQ(screen.column(), 1);
}

TEST(Recovery, BreakAtADialogKey) {
  Screen screen;
  FakeConsole console(screen);
  ErrorHandler handler(screen, console, kPaths);
  // With no key typed, the wait of the disk full dialog throws BreakRequested. The handler must
  // still count as handling afterwards, with its line kept, since the end of the program after a
  // Break reads both.
  EXPECT_THROW(handler.handle_error(61, 2240), BreakRequested);
  EXPECT_TRUE(handler.handling());
  EXPECT_EQ(handler.handler_line(), line::kHandlerDiskFull);
}

TEST(Recovery, TheRunnerRepeatsAStepWhileTheHandlerResumes) {
  Screen screen;
  FakeConsole console(screen);
  ErrorHandler handler(screen, console, kPaths);
  RecoveringSteps steps(handler);
  int tries = 0;
  // One key for each of the two failures. The third try succeeds, so the step has run three times,
  // the console has waited twice and the handler is no longer handling.
  console.type("ab");
  steps.run(2240, [&] {
    if (++tries < 3) throw DosError{kDiskFull};
  });
  EXPECT_EQ(tries, 3);
  EXPECT_FALSE(handler.handling());
  EXPECT_EQ(console.waits().size(), 2u);
  // Each failure: three line ends, then the same dialog.
  EXPECT_EQ(screen.to_string(),
            screen_of({"", "", "", "Insufficient disk space.  Please correct and then . . .",
                       "     Press any key to resume.", "", "", "",
                       "Insufficient disk space.  Please correct and then . . .",
                       "     Press any key to resume."}));
}

struct ErrorNameCase {
  int number;
  const char* name;
};
void PrintTo(const ErrorNameCase& c, std::ostream* os) {
  *os << c.number << " " << c.name;
}

class ErrorName : public testing::TestWithParam<ErrorNameCase> {};

TEST_P(ErrorName, IsTheTextOfTheErrorNumber) {
  const auto& [number, name] = GetParam();
  EXPECT_EQ(error_name(number), name) << number;
}

INSTANTIATE_TEST_SUITE_P(
    Recovery, ErrorName,
    testing::Values(ErrorNameCase{5, "Illegal function call"}, ErrorNameCase{6, "Overflow"},
                    ErrorNameCase{9, "Subscript out of range"}, ErrorNameCase{50, "FIELD overflow"},
                    ErrorNameCase{53, "File not found"}, ErrorNameCase{61, "Disk full"},
                    ErrorNameCase{62, "Input past end"}, ErrorNameCase{64, "Bad file name"},
                    ErrorNameCase{67, "Too many files"}, ErrorNameCase{70, "Disk Write Protect"},
                    ErrorNameCase{71, "Disk not Ready"}, ErrorNameCase{72, "Disk Media Error"}),
    [](const testing::TestParamInfo<ErrorNameCase>& info) {
      // GoogleTest allows only letters, digits and underscores in these names and wants them
      // unique; the texts contain blanks, so the number is used, as in "Error53".
      return "Error" + std::to_string(info.param.number);
    });

}  // namespace
}  // namespace mergeloom
