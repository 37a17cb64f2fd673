/*
 * Checks the mapping between code page 437 bytes and UTF-8 in both directions. Tables of chosen
 * cases pin exact glyphs and decoding results, while loops over the byte range check what must
 * hold throughout: glyphs do not repeat, and a glyph decodes to the byte it came from. The round
 * trip takes its input from cp437_glyph, so it shows only that the two directions agree; the
 * tables tie them to actual characters.
 */
#include "cp437.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "case_name.h"

namespace mergeloom {
namespace {

struct GlyphCase {
  unsigned char byte;
  const char* glyph;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// GlyphCase.
void PrintTo(const GlyphCase& c, std::ostream* os) {
  *os << "byte " << int(c.byte);
}

class GlyphTest : public testing::TestWithParam<GlyphCase> {};

TEST_P(GlyphTest, IsTheCodePagePicture) {
  EXPECT_EQ(cp437_glyph(GetParam().byte), GetParam().glyph) << int(GetParam().byte);
}

// The rows sit at the edges where the rule changes (31 and 32, 126 to 128, 255) and at look-alikes
// such as the dots of 249 and 250.
INSTANTIATE_TEST_SUITE_P(
    Glyphs, GlyphTest,
    testing::Values(GlyphCase{0, " "}, GlyphCase{1, "\u263a"}, GlyphCase{7, "\u2022"},
                    GlyphCase{10, "\u25d9"}, GlyphCase{13, "\u266a"}, GlyphCase{26, "\u2192"},
                    GlyphCase{27, "\u2190"}, GlyphCase{31, "\u25bc"}, GlyphCase{32, " "},
                    GlyphCase{'A', "A"}, GlyphCase{126, "~"}, GlyphCase{127, "\u2302"},
                    GlyphCase{128, "\u00c7"}, GlyphCase{129, "\u00fc"}, GlyphCase{158, "\u20a7"},
                    GlyphCase{176, "\u2591"}, GlyphCase{196, "\u2500"}, GlyphCase{219, "\u2588"},
                    GlyphCase{225, "\u00df"}, GlyphCase{249, "\u2219"}, GlyphCase{250, "\u00b7"},
                    GlyphCase{254, "\u25a0"}, GlyphCase{255, "\u00a0"}),
    [](const testing::TestParamInfo<GlyphCase>& info) {
      // GoogleTest needs distinct names within a suite, so a byte may be listed only once.
      return "Byte" + testing_support::number_name(info.param.byte);
    });

TEST(Cp437, PrintableAsciiIsItselfAndEveryOtherGlyphIsOneDistinctNonAsciiCharacter) {
  std::set<std::string> seen;
  // Byte 0 is left out because it shows as the same blank as 32 and would count as a duplicate.
  for (int b = 1; b < 256; ++b) {
    const std::string glyph(cp437_glyph(static_cast<unsigned char>(b)));
    if (b >= 32 && b <= 126) {
      EXPECT_EQ(glyph, std::string(1, static_cast<char>(b)));
    } else {
      // UTF-8 takes two bytes up to U+07FF and three up to U+FFFF: U+00C7 has two, U+2500 three.
      EXPECT_GE(glyph.size(), 2u) << b;
      EXPECT_LE(glyph.size(), 3u) << b;
    }
    EXPECT_TRUE(seen.insert(glyph).second) << "duplicate glyph for " << b;
  }
}

TEST(Cp437, AppendsTheGlyphsOfAText) {
  std::string out = ">";
  // The length is given because the text holds a zero byte, where a plain C string would end.
  append_cp437(std::string("M\x81ller\x00!", 8), out);
  EXPECT_EQ(out, ">M\u00fcller !");
}

using State = Utf8Character::State;

TEST(Cp437, EveryGlyphReadsBackAsItsByteAndEveryAsciiByteAsItself) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const std::string glyph(cp437_glyph(byte));
    // The added x shows that decoding stops after one character. A one-byte glyph is replaced by
    // the byte itself, since the blank of byte 0 would read back as 32.
    const std::string text = glyph.size() > 1 ? glyph + "x" : std::string(1, char(byte));
    const Utf8Character read = decode_utf8_as_cp437(text);
    EXPECT_EQ(read.state, State::kByte) << b;
    EXPECT_EQ(read.byte, b) << b;
    EXPECT_EQ(read.length, glyph.size()) << b;
  }
}

struct Utf8Case {
  const char* what;
  std::string text;
  State state;
  std::size_t length;
  unsigned char byte;
};
void PrintTo(const Utf8Case& c, std::ostream* os) {
  *os << c.what;
}

class Utf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, ReadsTheFirstCharacter) {
  const Utf8Character read = decode_utf8_as_cp437(GetParam().text);
  EXPECT_EQ(read.state, GetParam().state);
  // Length and byte are compared only in the states that define them; the zeros in other rows are
  // not checked.
  if (read.state == State::kByte || read.state == State::kNotInCodePage) {
    EXPECT_EQ(read.length, GetParam().length);
  }
  if (read.state == State::kByte) {
    EXPECT_EQ(read.byte, GetParam().byte);
  }
}

// A cut text could still be completed, so E2 94 is incomplete, but E2 94 followed by x is invalid.
// Overlong C0 AF would spell the slash U+002F, ED A0 80 the surrogate U+D800, and F4 90 80 80 the
// value 0x110000, one past the last code point.
INSTANTIATE_TEST_SUITE_P(
    Characters, Utf8Test,
    testing::Values(Utf8Case{"e acute", "\u00e9!", State::kByte, 2, 130},
                    Utf8Case{"U diaeresis", "\u00dc", State::kByte, 2, 154},
                    Utf8Case{"one half", "\u00bd", State::kByte, 2, 171},
                    Utf8Case{"box line", "\u2500", State::kByte, 3, 196},
                    Utf8Case{"smiling face", "\u263a", State::kByte, 3, 1},
                    Utf8Case{"no-break space", "\u00a0", State::kByte, 2, 255},
                    Utf8Case{"euro sign", "\u20ac", State::kNotInCodePage, 3, 0},
                    Utf8Case{"capital E circumflex", "\u00ca", State::kNotInCodePage, 2, 0},
                    Utf8Case{"a four-byte character", "\U0001f600", State::kNotInCodePage, 4, 0},
                    Utf8Case{"empty", "", State::kIncomplete, 0, 0},
                    Utf8Case{"two-byte lead alone", "\xc3", State::kIncomplete, 0, 0},
                    Utf8Case{"three-byte cut", "\xe2\x94", State::kIncomplete, 0, 0},
                    Utf8Case{"four-byte cut", "\xf0\x9f\x98", State::kIncomplete, 0, 0},
                    Utf8Case{"continuation byte first", "\x80", State::kInvalid, 0, 0},
                    Utf8Case{"lead then ASCII", "\xc3x", State::kInvalid, 0, 0},
                    Utf8Case{"three-byte lead then ASCII", "\xe2\x94x", State::kInvalid, 0, 0},
                    Utf8Case{"overlong two bytes", "\xc0\xaf", State::kInvalid, 0, 0},
                    Utf8Case{"overlong three bytes", "\xe0\x80\xaf", State::kInvalid, 0, 0},
                    Utf8Case{"overlong four bytes", "\xf0\x80\x80\xaf", State::kInvalid, 0, 0},
                    Utf8Case{"surrogate", "\xed\xa0\x80", State::kInvalid, 0, 0},
                    Utf8Case{"past U+10FFFF", "\xf4\x90\x80\x80", State::kInvalid, 0, 0},
                    Utf8Case{"byte F5", "\xf5\x80\x80\x80", State::kInvalid, 0, 0},
                    Utf8Case{"byte FF", "\xff", State::kInvalid, 0, 0}),
    [](const testing::TestParamInfo<Utf8Case>& info) {
      std::string name;
      // Test names allow no blanks or signs, so "past U+10FFFF" becomes past_U_10FFFF;
      // descriptions must still differ after this.
      for (char c : std::string(info.param.what)) name += std::isalnum(c) ? c : '_';
      return name;
    });

}  // namespace
}  // namespace mergeloom
