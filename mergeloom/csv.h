#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "code_page.h"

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
  // The same row as append_row of the fields without their trailing blanks (32 only).
  void append_trimmed_row(const std::vector<std::string_view>& fields, std::string& out) const;

 private:
  enum ByteClass : unsigned char { kPlain, kQuoted, kHigh };

  template <bool trim>
  void append_row_of(const std::vector<std::string_view>& fields, std::string& out) const;
  void append_decoded(std::string_view bytes, std::string& out) const;
  void append_special(std::string_view bytes, std::string& out) const;
  // Whether no byte of `bytes` needs quotes or decoding.
  bool is_plain(std::string_view bytes) const;

  const CodePage& page_;
  CsvStyle style_;
  unsigned char printable_delimiter_;  // the delimiter, or a quote for a tab
  std::array<ByteClass, CodePage::kBytes> classes_{};
};

}  // namespace mergeloom
