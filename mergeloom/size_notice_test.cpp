/*
 * Compares exact lines at chosen sizes, then sweeps small sizes for the bounds alone: some text,
 * no more lines than rows, none wider than the columns.
 */
#include "size_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mergeloom {
namespace {

using Lines = std::vector<std::string>;

TEST(SizeNotice, NamesTheSizesAndWrapsItsWordsToTheWidth) {
  // The first line has 74 characters; "80x24." and its space would make 81, so it wraps.
  EXPECT_EQ(size_notice(80, 24),
            (Lines{"mergeloom needs a terminal of at least 80 columns and 25 rows; this one is",
                   "80x24. Enlarge it to go on, or press Ctrl-C to quit."}));
  EXPECT_EQ(size_notice(30, 10), (Lines{"mergeloom needs a terminal of",
                                        "at least 80 columns and 25", "rows; this one is 30x10.",
                                        "Enlarge it to go on, or press", "Ctrl-C to quit."}));
}

TEST(SizeNotice, FitsATinyTerminal) {
  // After "needs" the next word, "a", would need 7 columns and a fourth row, so the layout stops.
  EXPECT_EQ(size_notice(5, 3), (Lines{"merge", "loom", "needs"})) << "long words cut, rows kept";
  for (int columns = 1; columns < 80; columns += 7) {
    for (int rows = 1; rows < 25; rows += 3) {
      const Lines lines = size_notice(columns, rows);
      EXPECT_FALSE(lines.empty());
      EXPECT_LE(lines.size(), std::size_t(rows));
      for (const auto& line : lines) EXPECT_LE(line.size(), std::size_t(columns)) << line;
    }
  }
  EXPECT_TRUE(size_notice(0, 0).empty());
}

}  // namespace
}  // namespace mergeloom
