/*
 * Exercises the screen through its public calls, partly with tables of cases (positions, line
 * ends, line fit, number format, tabs) and partly by comparing two screens. In the comparisons
 * both screens get the same history and the same bytes by different routes, and must end up alike:
 * put_char is the yardstick for put_chars, and put_chars with line_end is the one for put_line.
 * Numbered rows make a scroll visible, because each label then stands one row higher.
 */
#include "screen.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "case_name.h"
#include "dos_error.h"

namespace mergeloom {
namespace {

using testing_support::number_name;

// Writes "R<n>" and a line end for each n, starting from a cleared screen.
void write_numbered_rows(Screen& screen, int count) {
  // The first 23 line ends bring the cursor to row 24 without a scroll; each later one scrolls
  // once. A count of 30 therefore scrolls 7 times and leaves R8 on row 1, R30 on row 23 and row 24
  // blank.
  for (int n = 1; n <= count; ++n) {
    screen.print("R" + std::to_string(n));
    screen.line_end();
  }
}

std::string trimmed_row(const Screen& screen, int row) {
  std::string text = screen.row_text(row);
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST(Screen, StartsClearedWithTheCursorHome) {
  Screen screen;
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(screen.to_string(), std::string(25, '\n'));
}

TEST(Screen, ClearBlanksEveryRowAndHomesTheCursor) {
  Screen screen;
  // 30 rows turn the ring by 7, so clear is tried with row 1 away from its starting place in the
  // ring. Row 25 lies outside the ring and gets its own text below.
  write_numbered_rows(screen, 30);
  screen.locate(25, 5);
  screen.print("X");
  screen.clear();
  EXPECT_EQ(screen.to_string(), std::string(25, '\n'));
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.column(), 1);
}

struct LocateCase {
  int row;
  int column;
  // True when locate must throw.
  bool fails;
};
void PrintTo(const LocateCase& c, std::ostream* os) {
  *os << c.row << "," << c.column;
}

class ScreenLocate : public testing::TestWithParam<LocateCase> {};

TEST_P(ScreenLocate, AcceptsOnlyTheScreen) {
  const LocateCase& c = GetParam();
  Screen screen;
  // A start that is neither home nor one of the cases, so a rejected call that moved the cursor,
  // or an accepted one that left it, shows up.
  screen.locate(3, 4);
  if (c.fails) {
    // Caught by hand because both the error's number and the cursor after the throw are checked.
    try {
      screen.locate(c.row, c.column);
      ADD_FAILURE() << c.row << "," << c.column << " was accepted";
    } catch (const DosError& e) {
      EXPECT_EQ(e.number, kIllegalFunctionCall);
      EXPECT_EQ(screen.row(), 3);  // the cursor does not move
      EXPECT_EQ(screen.column(), 4);
    }
  } else {
    screen.locate(c.row, c.column);
    EXPECT_EQ(screen.row(), c.row);
    EXPECT_EQ(screen.column(), c.column);
  }
}

// The four corners are accepted; then come positions just outside each edge, and some with the
// other coordinate well inside.
INSTANTIATE_TEST_SUITE_P(Screen, ScreenLocate,
                         testing::Values(LocateCase{1, 1, false}, LocateCase{25, 80, false},
                                         LocateCase{25, 1, false}, LocateCase{1, 80, false},
                                         LocateCase{0, 1, true}, LocateCase{26, 1, true},
                                         LocateCase{1, 0, true}, LocateCase{1, 81, true},
                                         LocateCase{-1, 5, true}, LocateCase{26, 40, true}),
                         [](const testing::TestParamInfo<LocateCase>& info) {
                           // GoogleTest allows only letters, digits and underscores in a case
                           // name, so the numbers, -1 among them, pass through number_name.
                           return "Row" + number_name(info.param.row) + "Column" +
                                  number_name(info.param.column);
                         });

TEST(Screen, WritingColumn80WrapsToTheNextRow) {
  Screen screen;
  screen.locate(5, 79);
  screen.put_char('a');
  EXPECT_EQ(screen.column(), 80);
  // The wrap comes with the write into column 80 itself and does not wait for the next character.
  screen.put_char('b');
  EXPECT_EQ(screen.row(), 6);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(screen.cell(5, 80), 'b');
}

class ScreenLineEnd : public testing::TestWithParam<int> {};

TEST_P(ScreenLineEnd, OnRows24And25ScrollsRows1To24AndKeepsRow25) {
  const int start = GetParam();
  Screen screen;
  // One row fewer than the scrolling area, so nothing has scrolled yet and R1 is still on row 1
  // when the line end under test comes.
  write_numbered_rows(screen, 23);  // R1..R23 on rows 1..23, cursor on row 24
  screen.print("R24");
  screen.locate(25, 1);
  screen.print("BOTTOM");
  // Column 10, so that the return to column 1 can be seen. From row 25 the cursor goes up to row
  // 24, the same place as from row 24.
  screen.locate(start, 10);
  screen.line_end();
  EXPECT_EQ(screen.row(), 24) << start;
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(trimmed_row(screen, 1), "R2") << start;
  EXPECT_EQ(trimmed_row(screen, 23), "R24") << start;
  EXPECT_EQ(trimmed_row(screen, 24), "") << start;
  EXPECT_EQ(trimmed_row(screen, 25), "BOTTOM") << start;
}

INSTANTIATE_TEST_SUITE_P(Screen, ScreenLineEnd, testing::Values(24, 25),
                         [](const testing::TestParamInfo<int>& info) {
                           return "Row" + number_name(info.param);
                         });

TEST(Screen, WrapOnRow25ScrollsTheUpperRowsAndLeavesRow25) {
  Screen screen;
  screen.print("TOP");
  screen.locate(25, 80);
  // The byte is stored before the wrap scrolls, and row 25 is not part of the ring, so Z stays
  // where it was written.
  screen.put_char('Z');
  EXPECT_EQ(screen.row(), 24);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(screen.cell(25, 80), 'Z');
  EXPECT_EQ(trimmed_row(screen, 1), "");  // "TOP" scrolled off
}

TEST(Screen, LongOutputKeepsTheLast23RowsInOrder) {
  Screen screen;
  // That is 299977 scrolls, or 12499 full turns of the 24-row ring and one step more, so the step
  // from its last index back to 0 is taken again and again.
  write_numbered_rows(screen, 300000);
  for (int row = 1; row <= 23; ++row) {
    // The last label stands on row 23, since the final line end left row 24 blank: row 1 holds
    // R299978 and row 23 holds R300000.
    EXPECT_EQ(trimmed_row(screen, row), "R" + std::to_string(300000 - 23 + row));
  }
  EXPECT_EQ(trimmed_row(screen, 24), "");
  EXPECT_EQ(screen.row(), 24);
}

struct FitCase {
  int column;        // where the cursor stands before the item
  int width;         // length of the text item
  int row_after;     // row of the item's first character
  int column_after;  // column of the item's first character
};
void PrintTo(const FitCase& c, std::ostream* os) {
  *os << c.width << " from column " << c.column;
}

class ScreenLineFit : public testing::TestWithParam<FitCase> {};

TEST_P(ScreenLineFit, MovesAnItemThatWouldRunPastColumn80) {
  const FitCase& c = GetParam();
  Screen screen;
  screen.locate(3, c.column);
  screen.print(std::string(c.width, 'x'));
  // An empty item leaves no cell to look at, so the cursor is checked instead.
  if (c.width == 0) {
    EXPECT_EQ(screen.row(), c.row_after);
    EXPECT_EQ(screen.column(), c.column_after);
    return;
  }
  EXPECT_EQ(screen.cell(c.row_after, c.column_after), 'x') << c.column << "/" << c.width;
  // The left neighbour must not be an x, which catches an item begun too early in the row. Column
  // 1 has no left neighbour.
  if (c.column_after > 1) {
    EXPECT_NE(screen.cell(c.row_after, c.column_after - 1), 'x') << c.column << "/" << c.width;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screen, ScreenLineFit,
    testing::Values(FitCase{1, 80, 3, 1},    // fits exactly from column 1
                    FitCase{1, 100, 3, 1},   // longer than a row: written from column 1, wraps
                    FitCase{41, 40, 3, 41},  // ends exactly in column 80
                    FitCase{41, 41, 4, 1},   // one too many: a line end first
                    FitCase{80, 1, 3, 80}, FitCase{80, 2, 4, 1},
                    FitCase{5, 0, 3, 5}),  // an empty item never moves
    [](const testing::TestParamInfo<FitCase>& info) {
      return "Width" + number_name(info.param.width) + "FromColumn" +
             number_name(info.param.column);
    });

TEST(Screen, TheNumbersTrailingBlankCountsForTheLineFit) {
  Screen screen;
  screen.locate(1, 77);
  // The last blank fills column 80, so the cursor wraps to row 2 although nothing moved: the sign
  // blank is in column 77 and the digits in 78 and 79.
  screen.print_number(12);  // " 12 " needs columns 77 to 80
  EXPECT_EQ(screen.row(), 2);
  EXPECT_EQ(trimmed_row(screen, 1), std::string(77, ' ') + "12");
  screen.locate(5, 78);
  // Sign and digits alone would end in column 80; the trailing blank makes it 77 + 4 = 81, so the
  // whole number moves to row 6.
  screen.print_number(12);  // would need column 81
  EXPECT_EQ(trimmed_row(screen, 5), "");
  EXPECT_EQ(trimmed_row(screen, 6), " 12");
}

struct NumberCase {
  long long value;
  std::string text;
};
void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << c.value;
}

class NumberFormat : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberFormat, GivesTheSignAndTheTrailingBlank) {
  const auto& [value, text] = GetParam();
  EXPECT_EQ(format_number(value), text) << value;
}

// 9999999 is the last magnitude written plainly. From 8 digits on the eighth decides: 12345678
// rounds up, 12345674 does not, and 99999999 carries into a new leading digit. The lowest value is
// written as a subtraction because its magnitude does not fit a long long literal.
INSTANTIATE_TEST_SUITE_P(
    Screen, NumberFormat,
    testing::Values(NumberCase{0, " 0 "}, NumberCase{12, " 12 "}, NumberCase{-12, "-12 "},
                    NumberCase{1200, " 1200 "}, NumberCase{9999999, " 9999999 "},
                    NumberCase{-9999999, "-9999999 "}, NumberCase{10000000, " 1E+07 "},
                    NumberCase{12345678, " 1.234568E+07 "}, NumberCase{12345674, " 1.234567E+07 "},
                    NumberCase{99999999, " 1E+08 "}, NumberCase{-123456789, "-1.234568E+08 "},
                    NumberCase{4294967296LL, " 4.294967E+09 "},
                    NumberCase{9223372036854775807LL, " 9.223372E+18 "},
                    NumberCase{-9223372036854775807LL - 1, "-9.223372E+18 "}),
    [](const testing::TestParamInfo<NumberCase>& info) {
      return "Value" + number_name(info.param.value);
    });

struct TabCase {
  int from;
  int to;
  int row_after;
  int column_after;
};
void PrintTo(const TabCase& c, std::ostream* os) {
  *os << c.from << "->" << c.to;
}

class ScreenTab : public testing::TestWithParam<TabCase> {};

TEST_P(ScreenTab, GoesToTheColumnOrOnTheNextRow) {
  const TabCase& c = GetParam();
  Screen screen;
  screen.locate(1, c.from);
  screen.tab_to(c.to);
  EXPECT_EQ(screen.row(), c.row_after) << c.from << "->" << c.to;
  EXPECT_EQ(screen.column(), c.column_after) << c.from << "->" << c.to;
}

// A cursor already on the column stays. From 30 to 27 a line end comes first, then 26 blanks on
// row 2. From 5 to 80 the blanks end in column 79, so the cursor rests on column 80 without
// wrapping.
INSTANTIATE_TEST_SUITE_P(Screen, ScreenTab,
                         testing::Values(TabCase{1, 27, 1, 27}, TabCase{27, 27, 1, 27},
                                         TabCase{30, 27, 2, 27}, TabCase{80, 1, 2, 1},
                                         TabCase{5, 80, 1, 80}),
                         [](const testing::TestParamInfo<TabCase>& info) {
                           return "From" + number_name(info.param.from) + "To" +
                                  number_name(info.param.to);
                         });

TEST(Screen, TabToWritesBlanksUpToTheColumn) {
  Screen screen;
  screen.print("ab");
  // The cursor stands in column 3 after "ab", so blanks go to columns 3 to 5 and "c" lands in 6.
  screen.tab_to(6);
  screen.print("c");
  EXPECT_EQ(trimmed_row(screen, 1), "ab   c");
}

TEST(Screen, EveryByteIsOneCell) {
  Screen screen;
  // Built from a list of characters: a string literal would end at its leading zero byte.
  const std::string bytes = {'\0', '\n', '\r', '\t', '\x07', '\x1a', '\x7f', '\xff'};
  screen.print(bytes);
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.column(), 9);
  EXPECT_EQ(screen.row_text(1).substr(0, 8), bytes);
}

TEST(Screen, ToStringDropsTrailingBlanksOnly) {
  Screen screen;
  screen.print(" a b  ");
  screen.locate(25, 3);
  screen.print("end");
  // The 23 bare line ends are rows 2 to 24. Blanks before and between the letters stay.
  const std::string expected = " a b\n" + std::string(23, '\n') + "  end\n";
  EXPECT_EQ(screen.to_string(), expected);
}

TEST(Screen, GenerationChangesWithCellsAndCursor) {
  Screen screen;
  auto g = screen.generation();
  screen.put_char('a');
  // Only a difference is required, not a step of one; reading a row, further down, must leave the
  // value alone.
  EXPECT_NE(screen.generation(), g);
  g = screen.generation();
  screen.locate(2, 2);
  EXPECT_NE(screen.generation(), g);
  g = screen.generation();
  screen.row_text(1);
  EXPECT_EQ(screen.generation(), g);
}

// Compares what is seen, row by row, so the rings may be turned differently. generation() is left
// out: put_char moves it at every byte, put_chars once or more for a run.
void expect_same_screen(const Screen& actual, const Screen& expected, const std::string& what) {
  EXPECT_EQ(actual.row(), expected.row()) << what;
  EXPECT_EQ(actual.column(), expected.column()) << what;
  for (int r = 1; r <= kScreenRows; ++r) {
    EXPECT_EQ(actual.row_text(r), expected.row_text(r)) << what << ", row " << r;
  }
}

// A run of bytes written at once lands exactly as the same bytes written one by one: the
// positions that matter (row 24 and row 25, where a wrap scrolls; a run that ends on column 80
// or just before it) and then random runs from random positions of a screen with a history.
struct RunCase {
  int row, column;
  std::size_t length;
};
void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.length << " bytes at " << c.row << "," << c.column;
}

class PutChars : public testing::TestWithParam<RunCase> {};

TEST_P(PutChars, IsPutCharByteByByte) {
  const RunCase& c = GetParam();
  Screen one_by_one;
  Screen at_once;
  write_numbered_rows(one_by_one, 30);
  write_numbered_rows(at_once, 30);
  one_by_one.locate(c.row, c.column);
  at_once.locate(c.row, c.column);
  std::string bytes;
  // Since 80 is 3 * 26 + 2, each full row starts two letters after the one above it, so a row that
  // is repeated or misplaced differs from its neighbour.
  for (std::size_t i = 0; i < c.length; ++i) bytes += static_cast<char>('A' + i % 26);
  for (unsigned char b : bytes) one_by_one.put_char(b);
  at_once.put_chars(bytes);
  expect_same_screen(at_once, one_by_one,
                     std::to_string(c.length) + " bytes at " + std::to_string(c.row) + "," +
                         std::to_string(c.column));
}

// From column 5 there is room for 76 bytes: 76 end on column 80 and wrap, 75 stop just short. The
// 400 bytes from row 24, column 3 take 78 cells there, four full rows and 2 more, scrolling five
// times and ending in column 3.
INSTANTIATE_TEST_SUITE_P(Screen, PutChars,
                         testing::Values(RunCase{1, 1, 0}, RunCase{1, 1, 80}, RunCase{1, 1, 81},
                                         RunCase{1, 80, 1}, RunCase{1, 79, 1}, RunCase{1, 5, 76},
                                         RunCase{1, 5, 75}, RunCase{23, 1, 160}, RunCase{24, 1, 80},
                                         RunCase{24, 80, 1}, RunCase{24, 3, 400},
                                         RunCase{25, 1, 80}, RunCase{25, 80, 1},
                                         RunCase{25, 40, 41}, RunCase{25, 40, 300},
                                         RunCase{12, 17, 1999}),
                         [](const testing::TestParamInfo<RunCase>& info) {
                           const RunCase& c = info.param;
                           return number_name(static_cast<long long>(c.length)) + "BytesAtRow" +
                                  number_name(c.row) + "Column" + number_name(c.column);
                         });

TEST(Screen, PutCharsIsPutCharByteByByteForRandomRuns) {
  // A constant seed, so a failing round comes up again on the next run.
  std::mt19937 random(6);
  Screen one_by_one;
  Screen at_once;
  // Both screens live through all rounds, so each run lands on whatever the earlier ones left,
  // with the ring at varying turns.
  for (int round = 0; round < 2000; ++round) {
    if (random() % 8 == 0) {
      one_by_one.line_end();
      at_once.line_end();
    }
    if (random() % 2 == 0) {
      const int row = 1 + static_cast<int>(random() % kScreenRows);
      const int column = 1 + static_cast<int>(random() % kScreenColumns);
      one_by_one.locate(row, column);
      at_once.locate(row, column);
    }
    // About one run in four may be up to 399 bytes long and cross several rows; the others stay
    // below 90 and often fit in one.
    std::string bytes(random() % (random() % 4 == 0 ? 400 : 90), '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    const auto generation = at_once.generation();
    for (unsigned char b : bytes) one_by_one.put_char(b);
    at_once.put_chars(bytes);
    expect_same_screen(at_once, one_by_one, "round " + std::to_string(round));
    // An empty run changes nothing, and put_chars then leaves generation() as it was.
    if (!bytes.empty()) {
      EXPECT_NE(at_once.generation(), generation) << "round " << round;
    }
    // The checks above do not stop the test, and a difference would carry over into later rounds
    // and be reported again each time.
    if (HasFailure()) return;
  }
}

// An echoed line is its bytes as cells and a line end, whatever its length and wherever the
// cursor stands: short of the row's end, exactly at it, across rows, on rows 23 to 25.
TEST(Screen, PutLineIsPutCharsAndALineEnd) {
  for (int row : {1, 23, 24, 25}) {
    for (int column : {1, 30, 80}) {
      // The lengths lie around the room left in the row: 80 cells from column 1, 51 from column 30
      // and 1 from column 80. A run that just fills the row wraps and then still gets its line
      // end: 80 bytes from row 1, column 1 leave the cursor on row 3.
      for (std::size_t length : {0, 1, 15, 50, 51, 79, 80, 81, 170}) {
        std::string bytes;
        for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>('a' + i % 26);
        Screen one;
        Screen other;
        for (Screen* screen : {&one, &other}) {
          // Text on row 1 shows whether both screens scrolled equally often.
          screen->print("row one");
          screen->locate(row, column);
        }
        one.put_chars(bytes);
        one.line_end();
        other.put_line(bytes);
        EXPECT_EQ(other.to_string(), one.to_string()) << row << "," << column << ": " << length;
        EXPECT_EQ(other.row(), one.row()) << row << "," << column << ": " << length;
        EXPECT_EQ(other.column(), one.column()) << row << "," << column << ": " << length;
      }
    }
  }
}

}  // namespace
}  // namespace mergeloom
