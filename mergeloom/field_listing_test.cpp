/*
 * Checks the field listing and the long-record warning by comparing whole screen rows with
 * expected text. A key is typed ahead, the function under test runs on a real Screen, and the fake
 * console gives back the screen as it stood at the key wait, since the screen is blank again
 * afterwards. The listing cases go through the field counts where the layout changes: 0, 20, 21,
 * 41, 42 and 43. The step log shows whether the second column was used and where it failed.
 */
#include "field_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos_error.h"
#include "fake_console.h"
#include "fake_steps.h"
#include "header.h"
#include "line_numbers.h"
#include "screen.h"

namespace mergeloom {
namespace {

using Failure = StepLog::Failure;

// Each row keeps its line feed so that it compares equal to what row() builds; text after the last
// line feed is dropped.
std::vector<std::string> split_rows(const std::string& text) {
  std::vector<std::string> rows;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    rows.push_back(text.substr(start, end - start) + "\n");
  }
  return rows;
}

// A number prints with a blank before and after it, so field 7 reads " 7   F7 = 7": the number's
// own trailing blank plus the two printed before the name. The blank after the length is not
// expected at the end of a row.
std::string field_text(int i) {
  return " " + std::to_string(i) + "   F" + std::to_string(i) + " = " + std::to_string(i);
}

class ListingTest : public ::testing::Test {
 protected:
  FieldTable fields(int count) {
    FieldTable table;
    for (int i = 1; i <= count; ++i) table.fields.push_back({"F" + std::to_string(i), i});
    return table;
  }
  // The screen at the key wait of the listing.
  std::string listing(const FieldTable& table) {
    console.type("x");
    show_field_listing(steps, screen, console, "SALES", table);
    EXPECT_EQ(console.waits().size(), 1u);
    // EXPECT_EQ lets the helper run on after a failure, so back() must be guarded against an empty
    // list.
    return console.waits().empty() ? std::string() : console.waits().back();
  }
  // Pads the left text to 39 cells so that the right one starts in column 40; the left text must
  // not be longer than 39.
  static std::string row(std::string left, const std::string& right = "") {
    if (!right.empty()) left += std::string(39 - left.size(), ' ') + right;
    return left + "\n";
  }
  static std::string blank_rows(int count) { return std::string(count, '\n'); }

  // Declared before the console, which is constructed from it.
  Screen screen;
  FakeConsole console{screen};
  StepLog steps;
};

TEST_F(ListingTest, ThreeFields) {
  // The blanks around CITY must show up in the listing: names are printed as they are, not
  // trimmed.
  FieldTable table{{{"NAME", 20}, {"  CITY ", 15}, {"ZIP", 5}}};
  EXPECT_EQ(listing(table), row("For your information, the following fields and lengths") +
                                row("apply to each record in the \"SALES\" database.") + row("") +
                                row(" 1   NAME = 20") + row(" 2     CITY  = 15") +
                                row(" 3   ZIP = 5") + blank_rows(18) +
                                row("Press any key to continue . . ."));
  EXPECT_EQ(screen.to_string(), blank_rows(25));  // left cleared
}

TEST_F(ListingTest, NoFieldsShowsOnlyTheHeading) {
  EXPECT_EQ(listing(fields(0)), row("For your information, the following fields and lengths") +
                                    row("apply to each record in the \"SALES\" database.") +
                                    blank_rows(22) + row("Press any key to continue . . ."));
}

TEST_F(ListingTest, TwentyFieldsStayInOneColumn) {
  std::string expected = row("For your information, the following fields and lengths") +
                         row("apply to each record in the \"SALES\" database.") + row("");
  for (int i = 1; i <= 20; ++i) {
    expected += row(field_text(i));
  }
  expected += row("") + row("Press any key to continue . . .");
  EXPECT_EQ(listing(fields(20)), expected);
  // Fields 1 to 20 follow one another by line ends alone, so no step is logged.
  EXPECT_TRUE(steps.lines().empty());
}

TEST_F(ListingTest, TheTwentyFirstStandsBesideTheFirst) {
  const std::vector<std::string> rows = split_rows(listing(fields(21)));
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], row("For your information, the following fields and lengths"));
  EXPECT_EQ(rows[3], row(" 1   F1 = 1", " 21   F21 = 21"));
  EXPECT_EQ(rows[4], row(" 2   F2 = 2"));
  EXPECT_EQ(rows[22], row(" 20   F20 = 20"));
  EXPECT_EQ(steps.lines(), std::vector<int>{line::kListingSecondColumn});
}

TEST_F(ListingTest, FortyOneFieldsScrollOnce) {
  // Field 41 stands on row 24, and its line end scrolls the rows above row 25 up by one, losing
  // the first heading line.
  const std::vector<std::string> rows = split_rows(listing(fields(41)));
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], row("apply to each record in the \"SALES\" database."));
  EXPECT_EQ(rows[1], row(""));
  // Field i was printed on row i + 3; one scroll and counting from 0 make that rows[i + 1].
  for (int i = 1; i <= 20; ++i) EXPECT_EQ(rows[i + 1], row(field_text(i), field_text(i + 20)));
  EXPECT_EQ(rows[22], row("", field_text(41)));
  EXPECT_EQ(rows[23], row(""));
  EXPECT_EQ(rows[24], row("Press any key to continue . . ."));
}

TEST_F(ListingTest, FortyTwoFieldsShareRowTwentyFiveWithThePrompt) {
  // Fields 41 and 42 each scroll once, so both heading lines are gone and field 41 has moved from
  // row 24 to row 22. Row 25 does not scroll: field 42 stays there and the prompt is written to
  // its left.
  const std::vector<std::string> rows = split_rows(listing(fields(42)));
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0], row(""));
  for (int i = 1; i <= 20; ++i) EXPECT_EQ(rows[i], row(field_text(i), field_text(i + 20)));
  EXPECT_EQ(rows[21], row("", field_text(41)));
  EXPECT_EQ(rows[22], row(""));
  EXPECT_EQ(rows[23], row(""));
  EXPECT_EQ(rows[24], row("Press any key to continue . . .", field_text(42)));
}

TEST_F(ListingTest, FieldFortyThreeIsAnIllegalFunctionCall) {
  console.type("x");
  EXPECT_THROW(show_field_listing(steps, screen, console, "SALES", fields(43)), DosError);
  EXPECT_EQ(steps.failures(),
            (std::vector<Failure>{{line::kListingSecondColumn, kIllegalFunctionCall}}));
  // The error leaves the listing before press_any_key, so the typed key is never waited for.
  EXPECT_TRUE(console.waits().empty());
}

class LongRecordWarning : public testing::TestWithParam<long long> {};

TEST_P(LongRecordWarning, AboveOneHundredTwentyEight) {
  const long long total = GetParam();
  Screen screen;
  FakeConsole console(screen);
  console.type("x");
  ChunkPlan plan;
  // Split over two chunks, 129 as 65 + 64, so the total comes out right only if both are added;
  // current = 1 brings the second into the sum.
  plan.length = {total - total / 2, total / 2};
  plan.current = 1;
  warn_long_record(screen, console, plan);
  EXPECT_EQ(plan.total, total);
  if (total <= kLongRecordLimit) {
    EXPECT_TRUE(console.waits().empty()) << total;
    return;
  }
  ASSERT_EQ(console.waits().size(), 1u);
  const std::vector<std::string> rows = split_rows(console.waits()[0]);
  EXPECT_EQ(rows[0], "The total length of each record is " + std::to_string(total) +
                         "   Make sure you have booted\n");
  EXPECT_EQ(rows[1], "BASIC using the /S: option.\n");
  EXPECT_EQ(rows[24], "Press any key to continue . . .\n");
}

// 128 and 129 stand on either side of the limit. The names are made of letters and digits because
// GoogleTest does not accept blanks or punctuation in them.
INSTANTIATE_TEST_SUITE_P(Totals, LongRecordWarning, testing::Values(0LL, 128LL, 129LL, 250LL),
                         [](const testing::TestParamInfo<long long>& info) {
                           return "Total" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace mergeloom
