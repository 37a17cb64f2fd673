#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common_names.h"

namespace mergeloom {

// How rows of CSV are written: the byte between fields (a comma unless told otherwise), and
// whether a cell that a spreadsheet would take for a formula is kept as text.
struct CsvStyle {
  char delimiter = ',';
  bool escape_formulas = false;
};

// The mark at the start of a file that tells a spreadsheet the text is UTF-8.
inline constexpr std::string_view kUtf8Bom = "\xef\xbb\xbf";

// Rows of delimiter-separated values for today's mail merge and spreadsheets: fields separated by
// the delimiter, each row ended by CR LF; a field holding the delimiter, a double quote, CR or LF
// is enclosed in double quotes with every inner quote doubled. Bytes 0 to 127 are taken as ASCII,
// 128 to 255 become their characters in UTF-8 by the code page. With `escape_formulas`, a field
// beginning with = + - @, a tab or CR gets a leading apostrophe, which spreadsheets take as
// "this is text".
class CsvFormat {
 public:
  explicit CsvFormat(const CodePage& code_page = default_code_page(), const CsvStyle& style = {});

  void append_field(std::string_view bytes, std::string& out) const;
  // The fields of one row, then CR LF.
  void append_row(const std::vector<std::string_view>& fields, std::string& out) const;
  // The same row as append_row of the fields without their trailing blanks (32 only). The row
  // is made in room kept from row to row, hence not const.
  void append_trimmed_row(const std::vector<std::string_view>& fields, std::string& out);

 private:
  enum ByteClass : unsigned char { kPlain, kQuoted, kHigh };
  // A byte as written inside a field: its UTF-8, a quote doubled (only a quoted field holds
  // one); `length` of the four bytes count.
  struct Written {
    std::array<char, 4> bytes{};
    unsigned char length = 0;
  };

  void append_decoded(std::string_view bytes, std::string& out) const;
  void append_special(std::string_view bytes, std::string& out) const;
  // The field that may need quotes, decoding or the text mark, written at `at`; returns where it
  // ends. `at` has room for 3 bytes a byte and 5 more: the quotes, the mark, and the last byte's
  // text copied four bytes at a time.
  char* write_special(std::string_view bytes, char* at) const;
  // write_special of the first `kept` bytes of a field of 16 to 32 bytes, the rest blanks.
  char* write_special_chunks(std::string_view field, std::size_t kept, char* at) const;
  // The field in quotes or not, each byte as its text where it is `high` or `quoted`, the text
  // mark first for a `formula`; returns where it ends.
  char* write_field(std::string_view bytes, bool quoted, bool high, bool formula, char* at) const;
  bool starts_formula(std::string_view bytes) const;
  // Whether no byte of `bytes` needs quotes or decoding.
  bool is_plain(std::string_view bytes) const;

  const CodePage& page_;
  CsvStyle style_;
  unsigned char printable_delimiter_;  // the delimiter, or a quote for a tab
  bool chunks_;  // whether fields of 16 to 32 bytes are read sixteen bytes at a time
  std::array<ByteClass, CodePage::kBytes> classes_{};
  std::array<Written, CodePage::kBytes> written_{};
  std::string row_;  // the row append_trimmed_row is making, its room kept from row to row
};

}  // namespace mergeloom
