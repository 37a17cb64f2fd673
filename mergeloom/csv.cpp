#include "csv.h"

#include "ascii.h"

namespace mergeloom {

namespace {

constexpr char kQuote = static_cast<char>(ascii::kQuote);
constexpr char kEmptyQuoted[] = "\"\"";
constexpr char kRowEnd[] = "\r\n";
constexpr char kTextMark = '\'';
constexpr std::string_view kFormulaStarts = "=+-@\t\r";

bool looks_like_formula(std::string_view bytes) {
  return !bytes.empty() && kFormulaStarts.find(bytes.front()) != std::string_view::npos;
}

}  // namespace

CsvFormat::CsvFormat(const CodePage& code_page, const CsvStyle& style)
    : page_(code_page), style_(style) {
  for (int b = ascii::kFirstNonAscii; b < CodePage::kBytes; ++b) classes_[b] = kHigh;
  for (const char c :
       {style.delimiter, kQuote, static_cast<char>(ascii::kCr), static_cast<char>(ascii::kLf)}) {
    classes_[static_cast<unsigned char>(c)] = kQuoted;
  }
}

void CsvFormat::append_decoded(std::string_view bytes, std::string& out) const {
  page_.append_text(bytes, out);
}

void CsvFormat::append_field(std::string_view bytes, std::string& out) const {
  bool quoted = false;
  bool high = false;
  for (const char c : bytes) {
    const ByteClass kind = classes_[static_cast<unsigned char>(c)];
    quoted |= kind == kQuoted;
    high |= kind == kHigh;
  }
  if (quoted) out += kQuote;
  if (style_.escape_formulas && looks_like_formula(bytes)) out += kTextMark;
  if (!quoted) {
    if (high) {
      append_decoded(bytes, out);
    } else {
      out.append(bytes);
    }
    return;
  }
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
void CsvFormat::append_row(const std::vector<std::string_view>& fields, std::string& out) const {
  if (fields.size() == 1 && fields[0].empty()) out += kEmptyQuoted;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) out += style_.delimiter;
    append_field(fields[i], out);
  }
  out += kRowEnd;
}

void append_csv_row(const std::vector<std::string_view>& fields, std::string& out) {
  static const CsvFormat kDefault;
  kDefault.append_row(fields, out);
}

}  // namespace mergeloom
