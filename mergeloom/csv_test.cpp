#include "csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "trailing_blanks.h"

namespace mergeloom {
namespace {

struct RowCase {
  std::string label;
  std::vector<std::string_view> fields;
  std::string row;
};
void PrintTo(const RowCase& c, std::ostream* os) {
  *os << c.label;
}

class CsvRows : public testing::TestWithParam<RowCase> {};

TEST_P(CsvRows, AreWrittenAsTheyShouldBeRead) {
  std::string out;
  CsvFormat().append_row(GetParam().fields, out);
  EXPECT_EQ(out, GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, CsvRows,
    testing::Values(
        RowCase{"Plain", {"SMITH", "BOSTON"}, "SMITH,BOSTON\r\n"},
        RowCase{"EmptyFields", {"", "", ""}, ",,\r\n"},
        RowCase{"OneEmptyFieldIsQuoted", {""}, "\"\"\r\n"}, RowCase{"NoFields", {}, "\r\n"},
        RowCase{"Comma", {"Smith, John", "x"}, "\"Smith, John\",x\r\n"},
        RowCase{"QuotesDoubled", {"say \"hi\"", "\""}, "\"say \"\"hi\"\"\",\"\"\"\"\r\n"},
        RowCase{"LineEndsInside", {"a\r\nb", "c\nd", "e\rf"}, "\"a\r\nb\",\"c\nd\",\"e\rf\"\r\n"},
        RowCase{"BlanksAndTabsKept", {" a b\t"}, " a b\t\r\n"},
        RowCase{"HighBytesAsTheirCharacters",
                {"M\x81ller", "\xe1\xff", "\x80,\xb3"},
                "M\u00fcller,\u00df\u00a0,\"\u00c7,\u2502\"\r\n"},
        RowCase{"ControlBytesStayAscii", {"\x01\x1a\x7f"}, "\x01\x1a\x7f\r\n"}),
    [](const auto& info) { return info.param.label; });

// Rows in another style or code page.
struct StyledCase {
  std::string label;
  int code_page;
  CsvStyle style;
  std::vector<std::string_view> fields;
  std::string row;
};
void PrintTo(const StyledCase& c, std::ostream* os) {
  *os << c.label;
}

class StyledRows : public testing::TestWithParam<StyledCase> {};

TEST_P(StyledRows, FollowTheirStyle) {
  const StyledCase& c = GetParam();
  std::string out;
  CsvFormat(*find_code_page(c.code_page), c.style).append_row(c.fields, out);
  EXPECT_EQ(out, c.row);
}

constexpr CsvStyle kSemicolon{';', false};
constexpr CsvStyle kTab{'\t', false};
constexpr CsvStyle kFormulas{',', true};

INSTANTIATE_TEST_SUITE_P(
    Styles, StyledRows,
    testing::Values(
        StyledCase{"SemicolonQuotesItselfNotAComma",
                   437,
                   kSemicolon,
                   {"Smith, John", "a;b", "\"q\""},
                   "Smith, John;\"a;b\";\"\"\"q\"\"\"\r\n"},
        StyledCase{"TabQuotesATabNotAComma", 437, kTab, {"a\tb", "c,d", ""}, "\"a\tb\"\tc,d\t\r\n"},
        StyledCase{"FormulasKeptAsText",
                   437,
                   kFormulas,
                   {"=1+2", "+49", "-5", "@SUM(A1)", "\tx", "\rx", "a=b", ""},
                   "'=1+2,'+49,'-5,'@SUM(A1),'\tx,\"'\rx\",a=b,\r\n"},
        StyledCase{"AFormulaThatIsQuotedGetsTheMarkInsideTheQuotes",
                   437,
                   kFormulas,
                   {"=HYPERLINK(\"x\",1)"},
                   "\"'=HYPERLINK(\"\"x\"\",1)\"\r\n"},
        StyledCase{"FormulasLeftAloneByDefault", 437, CsvStyle{}, {"=1+2", "-5"}, "=1+2,-5\r\n"},
        StyledCase{"Cp850Letters",
                   850,
                   CsvStyle{},
                   {"\x84\xe1\x90\xd0", "\xc9\xcd\xbb", "x,\xd0"},
                   "\u00e4\u00df\u00c9\u00f0,\u2554\u2550\u2557,\"x,\u00f0\"\r\n"},
        StyledCase{
            "Cp866Cyrillic", 866, kSemicolon, {"\x8c\xa8\xe0", "1"}, "\u041c\u0438\u0440;1\r\n"}),
    [](const auto& info) { return info.param.label; });

// Fields are looked at in words: a byte that needs quotes or decoding is seen at every place
// in a field of every length up to three words.
TEST(CsvFormat, SeesASpecialByteAtEveryPlaceOfAField) {
  const CsvFormat semicolons(default_code_page(), CsvStyle{';', false});
  const CsvFormat tabs(default_code_page(), CsvStyle{'\t', false});
  for (std::size_t length = 1; length <= 24; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const char special : {',', ';', '"', '\r', '\n', '\x81', '\t'}) {
        std::string field(length, 'a');
        field[at] = special;
        std::string out;
        CsvFormat().append_field(field, out);
        const bool quoted = special == ',' || special == '"' || special == '\r' || special == '\n';
        EXPECT_EQ(out.front() == '"', quoted) << length << " " << at << " " << int(special);
        EXPECT_EQ(out.find('\x81'), std::string::npos) << length << " " << at;
        out.clear();
        semicolons.append_field(field, out);
        EXPECT_EQ(out.front() == '"', special == ';' || (quoted && special != ','))
            << length << " " << at << " " << int(special);
        out.clear();
        tabs.append_field(field, out);
        EXPECT_EQ(out.front() == '"', special == '\t' || (quoted && special != ','))
            << length << " " << at << " " << int(special);
      }
    }
  }
}

// A row written without its fields' trailing blanks is the row of the trimmed fields, for fields
// of every length up to five words, with and without blanks at their end, with a byte that needs
// quotes or decoding before or among the blanks, in each delimiter (a blank one too), with and
// without the formula guard; a row of one blank field is two quotes.
TEST(CsvFormat, ATrimmedRowIsTheRowOfTheTrimmedFields) {
  std::vector<std::string> shapes;
  for (std::size_t length = 0; length <= 40; ++length) {
    for (const std::size_t blanks : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{4},
                                     std::size_t{8}, std::size_t{9}, length}) {
      if (blanks > length) continue;
      std::string field(length, ' ');
      for (std::size_t i = 0; i + blanks < length; ++i) {
        field[i] = i % 6 == 5 ? ' ' : static_cast<char>('a' + i % 26);
      }
      shapes.push_back(field);
      for (const char special : {',', ';', '"', '\t', '\x81', '='}) {
        if (blanks < length) {
          std::string before_blanks = field;
          before_blanks[length - blanks - 1] = special;
          shapes.push_back(before_blanks);
        }
        if (length > 0) {
          std::string at_front = field;
          at_front[0] = special;
          shapes.push_back(at_front);
        }
      }
    }
  }
  for (const CsvStyle style : {CsvStyle{',', false}, CsvStyle{';', false}, CsvStyle{'\t', false},
                               CsvStyle{' ', false}, CsvStyle{',', true}}) {
    CsvFormat format(default_code_page(), style);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      // Each shape alone, and between two others, so that plain and special runs meet.
      const std::vector<std::vector<std::string_view>> rows = {
          {shapes[i]},
          {shapes[(i * 7) % shapes.size()], shapes[i], shapes[(i * 13) % shapes.size()]}};
      for (const std::vector<std::string_view>& fields : rows) {
        std::vector<std::string_view> trimmed = fields;
        for (std::string_view& field : trimmed) trim_trailing_blanks(field);
        std::string expected = "x";  // what stands in the buffer before stays
        format.append_row(trimmed, expected);
        std::string row = "x";
        format.append_trimmed_row(fields, row);
        ASSERT_EQ(row, expected) << "delimiter " << int(style.delimiter) << ", shape " << i << " '"
                                 << shapes[i] << "'";
      }
    }
  }
  std::string row;
  CsvFormat().append_trimmed_row({"   "}, row);
  EXPECT_EQ(row, "\"\"\r\n");
}

// Fields longer than 500 bytes, their text ending near their start, in the middle or near their
// end, plain or with a byte that needs quotes or decoding: their trailing blanks are found over
// more words than a field of the usual widths has.
TEST(CsvFormat, ATrimmedRowOfLongFieldsIsTheRowOfTheTrimmedFields) {
  for (const std::size_t length : {503, 504, 511, 512, 520, 1000}) {
    for (const std::size_t text : {std::size_t{1}, std::size_t{8}, std::size_t{9}, std::size_t{300},
                                   length - 9, length - 8, length - 1, length}) {
      for (const char special : {'a', ',', '\x81'}) {
        std::string field(length, ' ');
        std::fill_n(field.begin(), text, 'x');
        field[text - 1] = special;
        const std::vector<std::string_view> fields = {"ab", field,
                                                      std::string_view(field).substr(0, text)};
        std::vector<std::string_view> trimmed = fields;
        for (std::string_view& value : trimmed) trim_trailing_blanks(value);
        CsvFormat format;
        std::string expected;
        format.append_row(trimmed, expected);
        std::string row;
        format.append_trimmed_row(fields, row);
        ASSERT_EQ(row, expected) << length << " bytes, text " << text << ", " << int(special);
      }
    }
  }
}

// The row the byte rules give, written byte by byte: a field holding the delimiter, a quote, CR or
// LF in quotes with every quote doubled, the text mark before a formula, each byte as its text in
// the code page.
std::string row_by_the_byte_rules(const std::vector<std::string_view>& fields,
                                  const CsvStyle& style, const CodePage& page) {
  std::string row = fields.size() == 1 && fields[0].empty() ? "\"\"" : "";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) row += style.delimiter;
    const std::string_view field = fields[i];
    const bool quoted =
        field.find_first_of(std::string{style.delimiter} + "\"\r\n") != std::string_view::npos;
    if (quoted) row += '"';
    if (style.escape_formulas && !field.empty() &&
        std::string_view("=+-@\t\r").find(field[0]) != std::string_view::npos) {
      row += '\'';
    }
    for (const char c : field) {
      if (c == '"') row += '"';
      row += page.text(static_cast<unsigned char>(c));
    }
    if (quoted) row += '"';
  }
  return row + "\r\n";
}

// Every byte, at every place of fields around the word sizes, with and without trailing blanks,
// alone and between two others, in each delimiter and with the formula guard: the trimmed row is
// what the byte rules make of the trimmed fields. The same formatter writes every row, so each
// is made in room where a longer row stood before.
TEST(CsvFormat, ATrimmedRowFollowsTheByteRulesForEveryByteAtEveryPlace) {
  const CodePage& page = default_code_page();
  for (const CsvStyle style : {CsvStyle{',', false}, CsvStyle{';', false}, CsvStyle{'\t', false},
                               CsvStyle{' ', false}, CsvStyle{',', true}}) {
    CsvFormat format(page, style);
    for (int byte = 0; byte < CodePage::kBytes; ++byte) {
      for (const std::size_t length : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17}) {
        for (std::size_t at = 0; at < length; ++at) {
          for (const std::size_t blanks : {std::size_t{0}, std::size_t{9}}) {
            std::string field(length + blanks, ' ');
            for (std::size_t i = 0; i < length; ++i) field[i] = static_cast<char>('a' + i % 26);
            field[at] = static_cast<char>(byte);
            const std::string_view trimmed(field.data(), kept_length(field));
            for (const bool alone : {true, false}) {
              const std::vector<std::string_view> fields =
                  alone ? std::vector<std::string_view>{field}
                        : std::vector<std::string_view>{"ab  ", field, "c"};
              const std::vector<std::string_view> trimmed_fields =
                  alone ? std::vector<std::string_view>{trimmed}
                        : std::vector<std::string_view>{"ab", trimmed, "c"};
              std::string row = "x";  // what stands in the buffer before stays
              format.append_trimmed_row(fields, row);
              ASSERT_EQ(row, "x" + row_by_the_byte_rules(trimmed_fields, style, page))
                  << "delimiter " << int(style.delimiter) << ", byte " << byte << " at " << at
                  << " of " << length << ", " << blanks << " blanks, alone " << alone;
            }
          }
        }
      }
    }
  }
}

// Fields that grow the most: every byte a character of three bytes in UTF-8, a quote to double,
// the text mark, many fields, then a short row in the same room.
TEST(CsvFormat, ATrimmedRowOfFieldsThatGrowTheMostFitsItsRoom) {
  const CodePage& page = default_code_page();
  for (const CsvStyle style : {CsvStyle{',', false}, CsvStyle{',', true}}) {
    CsvFormat format(page, style);
    std::vector<std::string> kinds = {std::string(30, '\xb3'), "\"" + std::string(29, '\xb3'),
                                      "=" + std::string(28, '\xb3') + "\"",
                                      std::string(200, '\xb3') + "  ", std::string(3, '\xb3')};
    std::vector<std::string_view> fields;
    for (int i = 0; i < 40; ++i) fields.emplace_back(kinds[i % kinds.size()]);
    for (const std::vector<std::string_view>& row_fields :
         {fields, std::vector<std::string_view>{"a"}, std::vector<std::string_view>{"\xb3"}}) {
      std::vector<std::string_view> expected = row_fields;
      for (std::string_view& field : expected) trim_trailing_blanks(field);
      std::string row;
      format.append_trimmed_row(row_fields, row);
      EXPECT_EQ(row, row_by_the_byte_rules(expected, style, page));
    }
  }
}

}  // namespace
}  // namespace mergeloom
