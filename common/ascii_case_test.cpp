#include "ascii_case.h"

#include <gtest/gtest.h>

namespace dostools {
namespace {

// Only A to Z and a to z have a case: the bytes beside them ('@', '[', '`', '{') and every byte
// past ASCII stay as they are.
TEST(AsciiCase, ChangesTheAsciiLettersAlone) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool lower = b >= 'a' && b <= 'z';
    const bool upper = b >= 'A' && b <= 'Z';
    EXPECT_EQ(upper_case(c), lower ? static_cast<char>(b - 32) : c) << b;
    EXPECT_EQ(lower_case(c), upper ? static_cast<char>(b + 32) : c) << b;
  }
  EXPECT_EQ(upper_cased("Name.hdr @[`{\x82"), "NAME.HDR @[`{\x82");
  EXPECT_EQ(lower_cased("CSV Tab.DTA \x90"), "csv tab.dta \x90");
}

TEST(AsciiCase, ComparesNamesIgnoringTheCaseOfTheirLetters) {
  EXPECT_TRUE(equals_ignoring_case("sample.HDR", "SAMPLE.hdr"));
  EXPECT_TRUE(equals_ignoring_case("", ""));
  EXPECT_FALSE(equals_ignoring_case("SAMPLE", "SAMPLES"));
  EXPECT_FALSE(equals_ignoring_case("@", "`")) << "the bytes 32 apart that are no letters";
  EXPECT_FALSE(equals_ignoring_case("\x82", "\x90")) << "a code page's letters have no case here";
}

}  // namespace
}  // namespace dostools
