/*
 * Tests both directions of the UTF-8 code: writing a code point as bytes, and judging the bytes at
 * the start of a text. The first is checked at the edges where the length changes, the second by a
 * table of labelled cases run through one parameterized test.
 */
#include "utf8.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace dostools {
namespace {

TEST(Utf8Of, WritesEachLengthOfCharacter) {
  EXPECT_EQ(utf8_of(U'A').view(), "A");
  // 0xe9 splits into 3 and 0x29, giving 0xc0 | 3 = 0xc3 and 0x80 | 0x29 = 0xa9.
  EXPECT_EQ(utf8_of(U'\u00e9').view(), "\xc3\xa9");
  EXPECT_EQ(utf8_of(U'\u07ff').view(), "\xdf\xbf");
  // The first code point of three bytes, right after U+07FF, the last of two.
  EXPECT_EQ(utf8_of(U'\u0800').view(), "\xe0\xa0\x80");
  EXPECT_EQ(utf8_of(U'\u2591').view(), "\xe2\x96\x91");
  EXPECT_EQ(utf8_of(U'\uffff').view(), "\xef\xbf\xbf");
  EXPECT_EQ(utf8_of(U'\U00010000').view(), "\xf0\x90\x80\x80");
  EXPECT_EQ(utf8_of(U'\U0010ffff').view(), "\xf4\x8f\xbf\xbf");
}

// One text and the verdict expected; `length` is compared only when the verdict is kWhole.
struct StartCase {
  const char* what;
  std::string text;
  Utf8Start::State state;
  std::size_t length;
};
// GoogleTest finds this by its name and prints the label instead of the raw bytes of the struct.
void PrintTo(const StartCase& c, std::ostream* os) {
  *os << c.what;
}

class Utf8StartTest : public testing::TestWithParam<StartCase> {};

TEST_P(Utf8StartTest, TellsAWholeCharacterFromACutOrAMalformedOne) {
  const Utf8Start start = utf8_start(GetParam().text);
  EXPECT_EQ(start.state, GetParam().state);
  if (start.state == Utf8Start::State::kWhole) {
    EXPECT_EQ(start.length, GetParam().length);
  }
}

using State = Utf8Start::State;
// Whole characters come with other bytes after them in two cases, which must not count. Among the
// malformed ones, the surrogate fails because 0xed allows a second byte of at most 0x9f, and the
// one past U+10FFFF because 0xf4 allows at most 0x8f.
INSTANTIATE_TEST_SUITE_P(
    Characters, Utf8StartTest,
    testing::Values(StartCase{"ASCII", "x\xff", State::kWhole, 1},
                    StartCase{"two bytes", "\xc3\xa9!", State::kWhole, 2},
                    StartCase{"three bytes", "\xe2\x94\x80", State::kWhole, 3},
                    StartCase{"four bytes", "\xf0\x9f\x98\x80", State::kWhole, 4},
                    StartCase{"empty", "", State::kIncomplete, 0},
                    StartCase{"two-byte lead alone", "\xc3", State::kIncomplete, 0},
                    StartCase{"three-byte cut", "\xe2\x94", State::kIncomplete, 0},
                    StartCase{"four-byte cut", "\xf0\x9f\x98", State::kIncomplete, 0},
                    StartCase{"continuation byte first", "\x80", State::kInvalid, 0},
                    StartCase{"lead then ASCII", "\xc3x", State::kInvalid, 0},
                    StartCase{"three-byte lead then ASCII", "\xe2\x94x", State::kInvalid, 0},
                    StartCase{"overlong two bytes", "\xc0\xaf", State::kInvalid, 0},
                    StartCase{"overlong three bytes", "\xe0\x80\xaf", State::kInvalid, 0},
                    StartCase{"overlong four bytes", "\xf0\x80\x80\xaf", State::kInvalid, 0},
                    StartCase{"surrogate", "\xed\xa0\x80", State::kInvalid, 0},
                    StartCase{"past U+10FFFF", "\xf4\x90\x80\x80", State::kInvalid, 0},
                    StartCase{"byte F5", "\xf5\x80\x80\x80", State::kInvalid, 0},
                    StartCase{"byte FF", "\xff", State::kInvalid, 0}),
    [](const testing::TestParamInfo<StartCase>& info) {
      std::string name;
      // Test names may not hold spaces or signs, so "past U+10FFFF" becomes past_U_10FFFF; labels
      // must still differ from each other after this.
      for (char c : std::string(info.param.what)) name += std::isalnum(c) ? c : '_';
      return name;
    });

}  // namespace
}  // namespace dostools
