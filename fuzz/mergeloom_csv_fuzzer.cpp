// Rows of CSV and of JSON Lines from arbitrary fields: the CSV formatter, which looks at fields
// eight bytes at a time, writes exactly the row that the byte-by-byte rules give, field by field
// and as a whole row, in every delimiter, with and without the formula guard, in every code page;
// and a row written without the fields' trailing blanks as the row of the trimmed fields, in room
// kept from the rows before. The same fields as JSON Lines (the fields also taken as the names):
// every key unique, the object the one JSON's rules give, and its keys read back from it in order;
// and any input taken as a line read for its keys without harm.
//
// Input: one byte (the delimiter, the formula guard, the code page), then the fields, each a
// length byte and that many bytes (the last one takes what is left).
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common_names.h"
#include "csv.h"
#include "fuzz_check.h"
#include "json_lines.h"
#include "mergeloom_model.h"
#include "trailing_blanks.h"

namespace {

// The fields are the names and, without their trailing blanks (`trimmed`), the values.
void check_json_lines(const std::vector<std::string>& names,
                      const std::vector<std::string>& trimmed, const mergeloom::CodePage& page) {
  std::vector<std::string> texts;
  for (const std::string& name : names) texts.push_back(page.text_of(name));
  const std::vector<std::string> keys = mergeloom::unique_keys(texts);
  FUZZ_CHECK(keys.size() == texts.size());
  FUZZ_CHECK(std::set<std::string>(keys.begin(), keys.end()).size() == keys.size());
  std::set<std::string> seen;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // the first field of a name has it as its key; a later one a numbered form of it
    FUZZ_CHECK(seen.contains(texts[i]) ? keys[i].starts_with(texts[i] + "_") : keys[i] == texts[i]);
    seen.insert(texts[i]);
  }
  mergeloom::JsonLinesFormat json(page, keys);
  const std::vector<std::string_view> views(names.begin(), names.end());
  std::string row = "x";  // what stands in the buffer before stays
  json.append_trimmed_row(views, row);
  FUZZ_CHECK(row == "x" + mergeloom_model::json_lines_row(keys, trimmed, page));
  std::vector<std::string> read;
  FUZZ_CHECK(mergeloom::json_object_keys(std::string_view(row).substr(1), read));
  FUZZ_CHECK(read == keys);
}

}  // namespace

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
  check_json_lines(fields, trimmed_fields, page);
  std::vector<std::string> keys;
  mergeloom::json_object_keys(input, keys);
  return 0;
}
