#include "csv.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "ascii.h"
#include "trailing_blanks.h"

namespace mergeloom {

namespace {

constexpr char kQuote = static_cast<char>(ascii::kQuote);
constexpr char kEmptyQuoted[] = "\"\"";
constexpr char kRowEnd[] = "\r\n";
constexpr char kTextMark = '\'';
// Room in a row beyond 3 bytes a byte and 4 a field: two quotes, the row end and the last
// bytes copied four at a time.
constexpr std::size_t kRoomAfter = 16;
constexpr std::string_view kFormulaStarts = "=+-@\t\r";

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kTopBits = 0x8080808080808080ULL;
constexpr std::size_t kWord = sizeof(std::uint64_t);
constexpr std::size_t kHalfWord = sizeof(std::uint32_t);

// A speed trick: the top bit of some byte of the result is set when, and only when, a byte of
// the word is below 32 (CR, LF, a tab delimiter or any other control byte, which the byte loop
// then tells apart), past ASCII, a quote, or the byte of `delimiter_bytes` (a printable
// delimiter in every byte). Take the lowest such byte b: no byte below it borrows. The first
// term sets its top bit when b is below 32 (b - 32 wraps) or 160 and up; the second when b is
// the quote (0 - 1 wraps) or past ASCII (b ^ 34 is then 128 or more, and only 162, which the
// first term has, leaves 127 after the 1 is taken off); the third when b is the delimiter. A
// byte of 32 to 127 that is neither sets no top bit and borrows nothing (a delimiter past ASCII
// would send every field the longer way, which still writes it right). The words of a field
// can then be looked at without a test each, their results gathered, and the top bits looked
// at once.
constexpr std::uint64_t suspects(std::uint64_t word, std::uint64_t delimiter_bytes) {
  return (word - kEveryByte * ascii::kBlank) |
         ((word ^ (kEveryByte * ascii::kQuote)) - kEveryByte) |
         ((word ^ delimiter_bytes) - kEveryByte);
}

// Whether any byte of the word is `byte`.
constexpr std::uint64_t holds_byte(std::uint64_t word, unsigned char byte) {
  const std::uint64_t x = word ^ (kEveryByte * byte);
  return (x - kEveryByte) & ~x & kTopBits;
}

// Where the word read at `at` ends without its trailing blanks, or `kept` when it is all blanks
// (the word read as little-endian: the byte at the highest address is the most significant).
// A speed trick: the choice is made with a mask, not a branch, which the processor would guess
// wrong at every field whose words of blanks begin where the last record's did not.
inline std::size_t kept_in_word(std::uint64_t word, std::size_t at, std::size_t kept) {
  const std::uint64_t others = word ^ (kEveryByte * ascii::kBlank);
  const std::size_t end = at + kWord - static_cast<std::size_t>(std::countl_zero(others | 1)) / 8;
  const std::size_t blanks = std::size_t{0} - static_cast<std::size_t>(others == 0);
  return (kept & blanks) | (end & ~blanks);
}

constexpr bool kWordsFromTheLowByte = std::endian::native == std::endian::little;

bool looks_like_formula(std::string_view bytes) {
  return !bytes.empty() && kFormulaStarts.find(bytes.front()) != std::string_view::npos;
}

}  // namespace

CsvFormat::CsvFormat(const CodePage& code_page, const CsvStyle& style)
    : page_(code_page),
      style_(style),
      printable_delimiter_(static_cast<unsigned char>(style.delimiter) < ascii::kBlank
                               ? ascii::kQuote
                               : static_cast<unsigned char>(style.delimiter)) {
  for (int b = ascii::kFirstNonAscii; b < CodePage::kBytes; ++b) classes_[b] = kHigh;
  for (const char c :
       {style.delimiter, kQuote, static_cast<char>(ascii::kCr), static_cast<char>(ascii::kLf)}) {
    classes_[static_cast<unsigned char>(c)] = kQuoted;
  }
  for (int b = 0; b < CodePage::kBytes; ++b) {
    const std::string_view text = code_page.text(static_cast<unsigned char>(b));
    Written& written = written_[b];
    std::copy(text.begin(), text.end(), written.bytes.begin());
    written.length = static_cast<unsigned char>(text.size());
  }
  written_[ascii::kQuote] = Written{{kQuote, kQuote}, 2};
}

void CsvFormat::append_decoded(std::string_view bytes, std::string& out) const {
  page_.append_text(bytes, out);
}

// Whether no byte of the field needs quotes or decoding. The bytes that matter are rare, so a
// field is looked at eight bytes at a time; its last few bytes are read as a word that overlaps
// what was read already, or, in a field of fewer than eight, as two overlapping halves (or up to
// three bytes among blanks): only whether such a byte is there counts. With `copy`, the bytes
// are written to `at` as they are looked at, and `at` moves past them; with `trim` as well, `at`
// moves past them without the field's trailing blanks, found in the same words (the blanks
// copied after them are written over by what comes next). The words are looked at without a test
// each (suspects), the test made once for the field.
template <bool copy, bool trim = false>
inline bool plain_field(std::string_view bytes, std::uint64_t delimiter_bytes, char*& at) {
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t kept = trim && kWordsFromTheLowByte ? 0 : n;
  std::uint64_t seen = 0;
  if (n >= kWord) {
    std::uint64_t word;
    for (std::size_t i = 0; i + kWord <= n; i += kWord) {
      std::memcpy(&word, p + i, kWord);
      seen |= suspects(word, delimiter_bytes);
      if constexpr (copy) std::memcpy(at + i, &word, kWord);
      if constexpr (trim && kWordsFromTheLowByte) kept = kept_in_word(word, i, kept);
    }
    std::memcpy(&word, p + n - kWord, kWord);
    seen |= suspects(word, delimiter_bytes);
    if constexpr (copy) std::memcpy(at + n - kWord, &word, kWord);
    if constexpr (trim && kWordsFromTheLowByte) kept = kept_in_word(word, n - kWord, kept);
  } else if (n >= kHalfWord) {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    std::memcpy(&low, p, kHalfWord);
    std::memcpy(&high, p + n - kHalfWord, kHalfWord);
    const std::uint64_t both = low | (static_cast<std::uint64_t>(high) << 32);
    seen = suspects(both, delimiter_bytes);
    if constexpr (copy) {
      std::memcpy(at, &low, kHalfWord);
      std::memcpy(at + n - kHalfWord, &high, kHalfWord);
    }
    // The word of both halves ends where the field does once the high half's place is
    // counted from n - 4 rather than from 4.
    if constexpr (trim && kWordsFromTheLowByte) {
      const std::size_t end = kept_in_word(both, 0, 0);
      kept = end > kHalfWord ? end - (2 * kHalfWord - n) : end;
    }
  } else if (n > 0) {
    const auto byte = [p](std::size_t i) {
      return static_cast<std::uint64_t>(static_cast<unsigned char>(p[i]));
    };
    constexpr std::uint64_t kBlanksAbove = (kEveryByte * ascii::kBlank) & ~0xffffffULL;
    seen = suspects(kBlanksAbove | byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16, delimiter_bytes);
    if constexpr (copy) {
      at[0] = p[0];
      at[n / 2] = p[n / 2];
      at[n - 1] = p[n - 1];
    }
    if constexpr (trim && kWordsFromTheLowByte) {
      const auto blank = [p](std::size_t i) { return p[i] == static_cast<char>(ascii::kBlank); };
      kept = !blank(n - 1) ? n : !blank(n / 2) ? n / 2 + 1 : !blank(0) ? 1 : 0;
    }
  }
  if ((seen & kTopBits) != 0) return false;
  if constexpr (trim && !kWordsFromTheLowByte) kept = kept_length(bytes);
  if constexpr (copy) at += kept;
  return true;
}

bool CsvFormat::is_plain(std::string_view bytes) const {
  char* none = nullptr;
  return plain_field<false>(bytes, kEveryByte * printable_delimiter_, none);
}

void CsvFormat::append_field(std::string_view bytes, std::string& out) const {
  if (!style_.escape_formulas && is_plain(bytes)) {
    out.append(bytes);
    return;
  }
  append_special(bytes, out);
}

// A field that may need quotes, decoding or the text mark.
void CsvFormat::append_special(std::string_view bytes, std::string& out) const {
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

bool CsvFormat::starts_formula(std::string_view bytes) const {
  return style_.escape_formulas && looks_like_formula(bytes);
}

// Whether the field needs quotes and whether it holds bytes past ASCII is seen eight bytes at a
// time in a field of eight or more (the last word over the one before), a speed trick.
char* CsvFormat::write_special(std::string_view bytes, char* at) const {
  bool quoted = false;
  bool high = false;
  const std::size_t n = bytes.size();
  if (n >= kWord) {
    std::uint64_t quotes = 0;
    std::uint64_t tops = 0;
    const auto look = [&](std::size_t i) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, kWord);
      quotes |= holds_byte(word, static_cast<unsigned char>(style_.delimiter)) |
                holds_byte(word, ascii::kQuote) | holds_byte(word, ascii::kCr) |
                holds_byte(word, ascii::kLf);
      tops |= word;
    };
    for (std::size_t i = 0; i + kWord <= n; i += kWord) look(i);
    look(n - kWord);
    quoted = quotes != 0;
    high = (tops & kTopBits) != 0;
  } else {
    for (const char c : bytes) {
      const ByteClass kind = classes_[static_cast<unsigned char>(c)];
      quoted |= kind == kQuoted;
      high |= kind == kHigh;
    }
  }
  if (quoted) *at++ = kQuote;
  if (starts_formula(bytes)) *at++ = kTextMark;
  if (quoted || high) {
    for (const char c : bytes) {
      const Written& written = written_[static_cast<unsigned char>(c)];
      std::memcpy(at, written.bytes.data(), written.bytes.size());
      at += written.length;
    }
  } else if (!bytes.empty()) {
    std::memcpy(at, bytes.data(), bytes.size());
    at += bytes.size();
  }
  if (quoted) *at++ = kQuote;
  return at;
}

// A row of one empty field is written as two quotes, as in append_row. The row is made in row_,
// with room for the most each field can become, then appended to `out` whole: the room is kept
// from row to row rather than made in `out` (filled with zeros) for each, a speed trick.
void CsvFormat::append_trimmed_row(const std::vector<std::string_view>& fields, std::string& out) {
  const std::size_t count = fields.size();
  std::size_t size = 0;
  for (const std::string_view field : fields) size += field.size();
  const std::size_t room = 3 * size + 4 * count + kRoomAfter;
  if (row_.size() < room) row_.resize(room);
  char* const start = row_.data();
  char* at = start;
  if (count == 1 && kept_length(fields[0]) == 0) at = std::copy_n(kEmptyQuoted, 2, at);
  const std::uint64_t delimiter_bytes = kEveryByte * printable_delimiter_;
  const char delimiter = style_.delimiter;
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) *at++ = delimiter;
    const std::string_view field = fields[i];
    if (starts_formula(field) || !plain_field<true, true>(field, delimiter_bytes, at)) {
      at = write_special(field.substr(0, kept_length(field)), at);
    }
  }
  at = std::copy_n(kRowEnd, 2, at);
  out.append(start, static_cast<std::size_t>(at - start));
}

}  // namespace mergeloom
