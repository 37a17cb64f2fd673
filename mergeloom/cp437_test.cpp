#include "cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace mergeloom {
namespace {

struct GlyphCase {
  unsigned char byte;
  const char* glyph;
};
void PrintTo(const GlyphCase& c, std::ostream* os) {
  *os << "byte " << int(c.byte);
}

class GlyphTest : public testing::TestWithParam<GlyphCase> {};

TEST_P(GlyphTest, IsTheCodePagePicture) {
  EXPECT_EQ(cp437_glyph(GetParam().byte), GetParam().glyph) << int(GetParam().byte);
}

INSTANTIATE_TEST_SUITE_P(
    Glyphs, GlyphTest,
    testing::Values(GlyphCase{0, " "}, GlyphCase{1, "\u263a"}, GlyphCase{7, "\u2022"},
                    GlyphCase{10, "\u25d9"}, GlyphCase{13, "\u266a"}, GlyphCase{26, "\u2192"},
                    GlyphCase{27, "\u2190"}, GlyphCase{31, "\u25bc"}, GlyphCase{32, " "},
                    GlyphCase{'A', "A"}, GlyphCase{126, "~"}, GlyphCase{127, "\u2302"},
                    GlyphCase{128, "\u00c7"}, GlyphCase{129, "\u00fc"}, GlyphCase{158, "\u20a7"},
                    GlyphCase{176, "\u2591"}, GlyphCase{196, "\u2500"}, GlyphCase{219, "\u2588"},
                    GlyphCase{225, "\u00df"}, GlyphCase{249, "\u2219"}, GlyphCase{250, "\u00b7"},
                    GlyphCase{254, "\u25a0"}, GlyphCase{255, "\u00a0"}));

TEST(Cp437, PrintableAsciiIsItselfAndEveryOtherGlyphIsOneDistinctNonAsciiCharacter) {
  std::set<std::string> seen;
  for (int b = 1; b < 256; ++b) {
    const std::string glyph(cp437_glyph(static_cast<unsigned char>(b)));
    if (b >= 32 && b <= 126) {
      EXPECT_EQ(glyph, std::string(1, static_cast<char>(b)));
    } else {
      EXPECT_GE(glyph.size(), 2u) << b;
      EXPECT_LE(glyph.size(), 3u) << b;
    }
    EXPECT_TRUE(seen.insert(glyph).second) << "duplicate glyph for " << b;
  }
}

TEST(Cp437, AppendsTheGlyphsOfAText) {
  std::string out = ">";
  append_cp437(std::string("M\x81ller\x00!", 8), out);
  EXPECT_EQ(out, ">M\u00fcller !");
}

}  // namespace
}  // namespace mergeloom
