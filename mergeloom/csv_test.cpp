#include "csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  append_csv_row(GetParam().fields, out);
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

}  // namespace
}  // namespace mergeloom
