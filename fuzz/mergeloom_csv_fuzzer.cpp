// Rows of CSV from arbitrary fields: the formatter, which looks at fields eight bytes at a time,
// writes exactly the row that the byte-by-byte rules give, field by field and as a whole row, in
// every delimiter, with and without the formula guard, in every code page; and a row written
// without the fields' trailing blanks as the row of the trimmed fields, in room kept from the
// rows before.
//
// Input: one byte (the delimiter, the formula guard, the code page), then the fields, each a
// length byte and that many bytes (the last one takes what is left).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common_names.h"
#include "csv.h"
#include "fuzz_check.h"
#include "mergeloom_model.h"
#include "trailing_blanks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr char kDelimiters[] = {',', ';', '\t', ','};
  const std::uint8_t settings = data[0];
  const char delimiter = kDelimiters[settings & 3];
  const bool escape = (settings & 4) != 0;
  const auto pages = mergeloom::all_code_pages();
  const mergeloom::CodePage& page = pages[(settings >> 3) % pages.size()];

  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string> fields;
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t length = static_cast<unsigned char>(input[at++]);
    fields.emplace_back(input.substr(at, length));
    at += length;
  }
  const std::vector<std::string_view> views(fields.begin(), fields.end());

  mergeloom::CsvFormat format(page, mergeloom::CsvStyle{delimiter, escape});
  std::string row = "x";  // what stands in the buffer before stays
  format.append_row(views, row);
  FUZZ_CHECK(row == "x" + mergeloom_model::csv_row(fields, delimiter, escape, page));
  std::vector<std::string_view> trimmed = views;
  for (std::string_view& field : trimmed) mergeloom::trim_trailing_blanks(field);
  std::string trimmed_row;
  format.append_row(trimmed, trimmed_row);
  // Made twice in the formatter's kept room: after a row of other fields, and again.
  std::string other_row;
  format.append_trimmed_row(std::vector<std::string_view>(views.rbegin(), views.rend()), other_row);
  for (int time = 0; time < 2; ++time) {
    std::string row_of_trimmed = "x";
    format.append_trimmed_row(views, row_of_trimmed);
    FUZZ_CHECK(row_of_trimmed == "x" + trimmed_row);
  }
  const std::vector<std::string> trimmed_fields(trimmed.begin(), trimmed.end());
  FUZZ_CHECK(trimmed_row == mergeloom_model::csv_row(trimmed_fields, delimiter, escape, page));
  for (const std::string& field : fields) {
    std::string one;
    format.append_field(field, one);
    std::string expected = mergeloom_model::csv_row({field, "a"}, delimiter, escape, page);
    expected.resize(expected.size() - 4);  // the delimiter, "a" and CR LF
    FUZZ_CHECK(one == expected);
  }
  return 0;
}
