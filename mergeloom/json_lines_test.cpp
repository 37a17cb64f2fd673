/*
 * Runs the row writer and its key helpers over tables of cases and over sweeps of many values. The
 * key tests give unique_keys field names to turn into distinct keys, and have json_object_keys
 * read the keys back from a line. The row tests append raw bytes as rows to a string and compare
 * the whole text. Both sweeps build the expected row with simple code of their own, so the
 * writer's quicker ways through a value are held to a plain result.
 */
#include "json_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "json_text.h"

namespace mergeloom {
namespace {

using Names = std::vector<std::string>;

struct KeysCase {
  // Also the test's name in the suite, so it must be unique in its table and hold only letters,
  // digits and underscores.
  std::string label;
  Names names;
  Names keys;
};
// GoogleTest finds this by argument-dependent lookup; without it a failing case would print as raw
// bytes.
void PrintTo(const KeysCase& c, std::ostream* os) {
  *os << c.label;
}

class UniqueKeys : public testing::TestWithParam<KeysCase> {};

TEST_P(UniqueKeys, NumberRepeatsWithoutTakingAFieldsName) {
  EXPECT_EQ(unique_keys(GetParam().names), GetParam().keys);
}

// A number that gives another field's own name is passed over, even when that field comes later:
// in A, A, A_2 the second A cannot be A_2, so it becomes A_3. A repeated A_2 is numbered in its
// turn, as A_2_2.
INSTANTIATE_TEST_SUITE_P(
    Names, UniqueKeys,
    testing::Values(
        KeysCase{"AllDifferent", {"NAME", "CITY"}, {"NAME", "CITY"}},
        KeysCase{"RepeatsNumberedInOrder", {"A", "B", "A", "A"}, {"A", "B", "A_2", "A_3"}},
        KeysCase{"AFieldKeepsItsOwnName", {"A", "A", "A_2"}, {"A", "A_3", "A_2"}},
        KeysCase{"AFieldNamedLikeARepeatBefore", {"A_2", "A", "A"}, {"A_2", "A", "A_3"}},
        KeysCase{"RepeatedNumberedNames", {"A", "A", "A_2", "A_2"}, {"A", "A_3", "A_2", "A_2_2"}},
        KeysCase{"EmptyNames", {"", ""}, {"", "_2"}},
        KeysCase{"CaseCounts", {"a", "A"}, {"a", "A"}}),
    [](const auto& info) { return info.param.label; });

struct ObjectCase {
  std::string label;
  std::string line;
  bool object;
  Names keys;
};
void PrintTo(const ObjectCase& c, std::ostream* os) {
  *os << c.label;
}

class ObjectKeys : public testing::TestWithParam<ObjectCase> {};

TEST_P(ObjectKeys, AreReadInOrder) {
  Names keys;
  ASSERT_EQ(json_object_keys(GetParam().line, keys), GetParam().object);
  if (GetParam().object) {
    EXPECT_EQ(keys, GetParam().keys);
  }
}

// Only the outer object's keys count: x and d belong to nested values, and the bracket and brace
// inside a string close nothing. The escaped key stands in a raw literal, so the reader gets the
// six characters of the escape and must give back UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Lines, ObjectKeys,
    testing::Values(
        ObjectCase{"AsWritten", R"({"NAME":"Smith","CITY":""})", true, {"NAME", "CITY"}},
        ObjectCase{"BlanksAndOtherValues",
                   " { \"a\" : 1 , \"b\":[1,{\"x\":\"]}\"}],\"c\":{\"d\":null},\"e\":true } \r",
                   true,
                   {"a", "b", "c", "e"}},
        ObjectCase{
            "EscapedKeys", R"({"M\u00fcller":"","\"q\"":""})", true, {"M\u00fcller", "\"q\""}},
        ObjectCase{"Empty", "{}", true, {}}, ObjectCase{"NotAnObject", "NAME,CITY", false, {}},
        ObjectCase{"AnArray", "[\"a\"]", false, {}}, ObjectCase{"EmptyLine", "", false, {}},
        ObjectCase{"CutShort", R"({"NAME":"Sm)", false, {}},
        ObjectCase{"NoValue", R"({"NAME":})", false, {}},
        ObjectCase{"NoColon", R"({"NAME" "x"})", false, {}},
        ObjectCase{"SomethingAfter", R"({"NAME":""} x)", false, {}},
        ObjectCase{"TrailingComma", R"({"NAME":"",})", false, {}},
        ObjectCase{"ArrayNotClosed", R"({"NAME":[1,2})", false, {}}),
    [](const auto& info) { return info.param.label; });

TEST(JsonLinesRows, AreObjectsOfTrimmedStrings) {
  JsonLinesFormat json(default_code_page(), {"NAME", "A_2", "\"Q\""});
  std::string out;
  json.append_trimmed_row({"Smith   ", "  ", "say \"hi\"\\ "}, out);
  // Only blanks are trimmed: the tab that ends the first value stays, as an escape.
  json.append_trimmed_row({"M\x81ller\t", "\x01\x1a\r\n\x7f", ""}, out);
  EXPECT_EQ(out,
            "{\"NAME\":\"Smith\",\"A_2\":\"\",\"\\\"Q\\\"\":\"say \\\"hi\\\"\\\\\"}\n"
            "{\"NAME\":\"M\u00fcller\\u0009\",\"A_2\":\"\\u0001\\u001a\\u000d\\u000a\\u007f\","
            "\"\\\"Q\\\"\":\"\"}\n");
}

TEST(JsonLinesRows, DecodeByTheCodePage) {
  std::string out;
  JsonLinesFormat(*find_code_page(850), {"N"}).append_trimmed_row({"\x9b\xd0"}, out);
  EXPECT_EQ(out, "{\"N\":\"\u00f8\u00f0\"}\n");
  out.clear();
  JsonLinesFormat(*find_code_page(437), {"N"}).append_trimmed_row({"\x9b\xd0"}, out);
  EXPECT_EQ(out, "{\"N\":\"\u00a2\u2568\"}\n");
}

TEST(JsonLinesRows, WithoutFieldsAreEmptyObjects) {
  std::string out;
  JsonLinesFormat(default_code_page(), {}).append_trimmed_row({}, out);
  EXPECT_EQ(out, "{}\n");
}

// Every byte at every place of values of 1 to 20 bytes (the fast look eight bytes at a time,
// its last word over the one before, and the byte loop of a short value) against the byte's
// own text.
TEST(JsonLinesRows, WriteEveryByteAtEveryPlaceAsItsText) {
  const CodePage& page = *find_code_page(850);
  JsonLinesFormat json(page, {"V"});
  for (std::size_t length = 1; length <= 20; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      // An int, since an unsigned char would wrap from 255 to 0 and the loop would not end.
      for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        std::string value(length, 'x');
        value[at] = static_cast<char>(byte);
        std::string expected = "{\"V\":\"" + value.substr(0, at);
        // The other bytes are x, so a blank is trimmed only in the last place; at length 1 that
        // leaves an empty string.
        if (byte == ' ' && at + 1 == length) {
          // trimmed
        } else if (byte < 128) {
          append_json_ascii(byte, expected);
          expected += value.substr(at + 1);
        } else {
          expected += page.text(byte);
          expected += value.substr(at + 1);
        }
        expected += "\"}\n";
        std::string out;
        json.append_trimmed_row({value}, out);
        ASSERT_EQ(out, expected) << "byte " << b << " at " << at << " of " << length;
      }
    }
  }
}

// Records of four fields, each blank, text padded with blanks, full, or blanks up to a last
// byte, at widths that take every way through a value (under a word, a few words, more than
// four): a run of blank values at the end, in the middle or alone, against the values trimmed
// one by one.
TEST(JsonLinesRows, BlankValuesAnywhereInTheRecordAreEmptyStrings) {
  const std::vector<std::string> keys = {"A", "BB", "CCC", "DDDD"};
  JsonLinesFormat json(default_code_page(), keys);
  for (const std::size_t width : {1, 3, 8, 9, 16, 25, 32, 33, 70}) {
    for (int shape = 0; shape < 256; ++shape) {
      std::string record;
      std::vector<std::string> kept;
      // The shape is read as four base-4 digits, the first field's lowest, so 256 shapes cover
      // every mix of the four kinds. Shape 27 is 3 + 2*4 + 1*16 + 0*64: blanks up to a last byte,
      // full, padded, blank.
      for (int i = 0, rest = shape; i < 4; ++i, rest /= 4) {
        std::string value(width, ' ');
        const int kind = rest % 4;
        // The length that trimming leaves. At width 9, kind 1 keeps five letters, and kind 3 keeps
        // all nine bytes, as its eight blanks come before the letter.
        const std::size_t text = kind == 0 ? 0 : kind == 1 ? (width + 1) / 2 : width;
        const std::size_t from = kind == 3 ? width - 1 : 0;
        for (std::size_t j = from; j < text; ++j) value[j] = static_cast<char>('a' + (i + j) % 26);
        record += value;
        kept.push_back(value.substr(0, text));
      }
      // The views are taken once the record is complete, because growing it could move its bytes
      // and leave them dangling.
      std::vector<std::string_view> values;
      for (std::size_t i = 0; i < 4; ++i) {
        values.push_back(std::string_view(record).substr(i * width, width));
      }
      std::string expected = "{";
      for (std::size_t i = 0; i < 4; ++i) {
        expected += (i == 0 ? "\"" : ",\"") + keys[i] + "\":\"" + kept[i] + "\"";
      }
      expected += "}\n";
      std::string out;
      json.append_trimmed_row(values, out);
      ASSERT_EQ(out, expected) << "width " << width << ", shape " << shape;
    }
  }
}

}  // namespace
}  // namespace mergeloom
