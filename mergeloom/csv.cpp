#include "csv.h"

#include <algorithm>

#include "ascii.h"
#include "cp437.h"

namespace mergeloom {

namespace {

constexpr char kSeparator = static_cast<char>(ascii::kComma);
constexpr char kQuote = static_cast<char>(ascii::kQuote);
constexpr char kEmptyQuoted[] = "\"\"";
constexpr char kRowEnd[] = "\r\n";

bool needs_quotes(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char c) {
    return c == kSeparator || c == kQuote || c == ascii::kCr || c == ascii::kLf;
  });
}

void append_decoded(std::string_view bytes, std::string& out) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < ascii::kFirstNonAscii) {
      out += c;
    } else {
      out += cp437_glyph(byte);
    }
  }
}

}  // namespace

void append_csv_field(std::string_view bytes, std::string& out) {
  if (!needs_quotes(bytes)) {
    append_decoded(bytes, out);
    return;
  }
  out += kQuote;
  for (std::size_t start = 0;;) {
    const std::size_t quote = bytes.find(kQuote, start);
    append_decoded(bytes.substr(start, quote - start), out);
    if (quote == std::string_view::npos) break;
    out += kQuote;
    out += kQuote;
    start = quote + 1;
  }
  out += kQuote;
}

// A row of one empty field is written as two quotes: an empty line would be a row of none.
void append_csv_row(const std::vector<std::string_view>& fields, std::string& out) {
  if (fields.size() == 1 && fields[0].empty()) out += kEmptyQuoted;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) out += kSeparator;
    append_csv_field(fields[i], out);
  }
  out += kRowEnd;
}

}  // namespace mergeloom
