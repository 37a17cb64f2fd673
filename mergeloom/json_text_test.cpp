/*
 * Holds the writing and reading of JSON strings to exact bytes. The writing tests compare whole
 * outputs, first for the ASCII range and then for UTF-8 text. The reading cases share one table,
 * in which a case either gives text and an end position or must be refused.
 */
#include "json_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace mergeloom {
namespace {

TEST(JsonAscii, EscapesQuotesBackslashesAndControlBytesOnly) {
  std::string out;
  for (int b = 0; b < 128; ++b) append_json_ascii(static_cast<unsigned char>(b), out);
  std::string expected;
  const char* hex = "0123456789abcdef";
  // The high four bits pick the first digit and the low four the second, so 31 ends in 1f.
  for (int b = 0; b < 32; ++b) expected += std::string("\\u00") + hex[b >> 4] + hex[b & 15];
  for (int b = 32; b < 127; ++b) {
    if (b == '"' || b == '\\') expected += '\\';
    expected += static_cast<char>(b);
  }
  expected += "\\u007f";
  EXPECT_EQ(out, expected);
}

TEST(JsonString, KeepsWellFormedUtf8AndReplacesTheRest) {
  EXPECT_EQ(json_string("a\"b\\c\x01\x7f"), "\"a\\\"b\\\\c\\u0001\\u007f\"");
  EXPECT_EQ(json_string("M\u00fcller \u2502 \U0001F600"), "\"M\u00fcller \u2502 \U0001F600\"");
  // Neither 0xff nor a final 0xc3 makes a character, so each becomes one U+FFFD and the y between
  // them stays.
  EXPECT_EQ(json_string("x\xff"
                        "y\xc3"),
            "\"x\uFFFDy\uFFFD\"");
}

struct ReadCase {
  std::string label;
  std::string json;
  bool read;
  std::string text;  // when read
  std::size_t end;   // when read
};
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.label;
}

class JsonStringsRead : public testing::TestWithParam<ReadCase> {};

TEST_P(JsonStringsRead, UndoTheirEscapesOrFail) {
  const ReadCase& c = GetParam();
  std::size_t end = 0;
  std::string text;
  ASSERT_EQ(read_json_string(c.json, end, text), c.read);
  // After a refusal the text may be partly filled and the end is not set, so neither is compared.
  if (!c.read) return;
  EXPECT_EQ(text, c.text);
  EXPECT_EQ(end, c.end);
}

// The end counts bytes of JSON, not of text: eight short escapes of two bytes and two quotes make
// 18, and a surrogate pair of twelve with its quotes makes 14. In ShortUnicodeEscape the closing
// quote falls where the fourth hex digit must be.
INSTANTIATE_TEST_SUITE_P(
    Strings, JsonStringsRead,
    testing::Values(ReadCase{"Plain", "\"NAME\":1", true, "NAME", 6},
                    ReadCase{"Empty", "\"\"", true, "", 2},
                    ReadCase{"ShortEscapes", R"("\"\\\/\b\f\n\r\t")", true, "\"\\/\b\f\n\r\t", 18},
                    ReadCase{"UnicodeEscapes", R"("\u0041\u00fc\u2502")", true, "A\u00fc\u2502",
                             20},
                    ReadCase{"SurrogatePair", R"("\ud83d\ude00")", true, "\U0001F600", 14},
                    ReadCase{"Utf8AsItIs", "\"\u00fc\"", true, "\u00fc", 4},
                    ReadCase{"LoneHighSurrogate", R"("\ud83dx")", false, "", 0},
                    ReadCase{"LoneLowSurrogate", R"("\ude00")", false, "", 0},
                    ReadCase{"ShortUnicodeEscape", R"("\u00f")", false, "", 0},
                    ReadCase{"UnknownEscape", R"("\x41")", false, "", 0},
                    ReadCase{"ControlByteInside", "\"a\tb\"", false, "", 0},
                    ReadCase{"NoEnd", "\"abc", false, "", 0},
                    ReadCase{"EndsInABackslash", "\"abc\\", false, "", 0},
                    ReadCase{"NoQuote", "abc", false, "", 0}),
    [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace mergeloom
