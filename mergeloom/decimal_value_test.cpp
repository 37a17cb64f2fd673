/*
 * Holds the two ways of parsing a decimal text against each other, first on chosen edge cases and
 * then on 20000 generated numbers. The comparisons are compiled where the C++ library parses
 * doubles, since the second way does not exist elsewhere. The last test needs strtod alone and
 * runs everywhere.
 */
#include "decimal_value.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

namespace mergeloom {
namespace {

#if defined(__cpp_lib_to_chars)

// Compares bits because == would take 0.0 and -0.0 for the same value.
void expect_same_bits(const std::string& text) {
  const double by_strtod = decimal_value_by_strtod(text);
  const double by_from_chars = decimal_value_by_from_chars(text);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(by_strtod), std::bit_cast<std::uint64_t>(by_from_chars))
      << text << ": strtod " << by_strtod << ", from_chars " << by_from_chars;
}

// Halfway cases, the edges of the double's range and numbers past it: the header's lengths are
// rounded to whole numbers after the parse, so a parse that rounds otherwise changes a length.
TEST(DecimalValue, TheCLibrarysParseGivesTheSameBitsAtTheEdges) {
  // 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes to the even one, ...992;
  // the same number with .0000000001 after it must go up to ...994. Likewise 2.4e-324 lies below
  // half the smallest subnormal and gives 0, while 2.5e-324 lies above it and gives that
  // subnormal.
  for (const char* text : {"0",
                           "0.0",
                           "1",
                           "2.5",
                           ".5",
                           "5.",
                           "0.1",
                           "1.4999999999999999999",
                           "2.5000000000000000001",
                           "2.49999999999999999999999999",
                           "9007199254740993",
                           "9007199254740993.0000000001",
                           "2147483647.5",
                           "2147483648.49999999999",
                           "17976931348623157e292",
                           "17976931348623159e292",
                           "1e308",
                           "1e309",
                           "1e400",
                           "1e99999999999",
                           "2.2250738585072011e-308",
                           "2.2250738585072014e-308",
                           "4.9e-324",
                           "2.4e-324",
                           "2.5e-324",
                           "1e-400",
                           "1e-99999999999",
                           "00000000000000000000001.5",
                           "1e+5",
                           "1e-0",
                           "123456789012345678901234567890e-20"}) {
    expect_same_bits(text);
  }
}

// Numbers of every shape the header's items give: up to 30 digits around a point, with and
// without an exponent across the whole range.
TEST(DecimalValue, TheCLibrarysParseGivesTheSameBitsOnManyNumbers) {
  // The fixed seed gives the same numbers in every run, so a mismatch can be repeated.
  std::mt19937 random(20270104);
  auto digits = [&](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + random() % 10);
    return text;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string text = digits(1 + static_cast<int>(random() % 20));
    // A count of 0 leaves a bare point at the end, as in "7.", which both parses must take.
    if (random() % 2) text += "." + digits(static_cast<int>(random() % 12));
    if (random() % 3 == 0) {
      text += "e";
      // 0 writes no sign, so "e12", "e+12" and "e-12" all occur. Exponents up to 419 pass both
      // ends of the double's range.
      const int sign = static_cast<int>(random() % 3);
      if (sign == 1) text += "+";
      if (sign == 2) text += "-";
      text += std::to_string(random() % 420);
    }
    expect_same_bits(text);
  }
}

#endif

TEST(DecimalValue, NumbersPastTheRangeAreInfinityOrZero) {
  EXPECT_EQ(decimal_value_by_strtod("1e400"), HUGE_VAL);
  EXPECT_EQ(decimal_value_by_strtod("1e-400"), 0.0);
  EXPECT_EQ(decimal_value_by_strtod("2.5"), 2.5);
}

}  // namespace
}  // namespace mergeloom
