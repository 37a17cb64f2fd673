#include "csv.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "ascii.h"
#include "blank_words.h"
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

bool looks_like_formula(std::string_view bytes) {
  return !bytes.empty() && kFormulaStarts.find(bytes.front()) != std::string_view::npos;
}

// Sixteen bytes looked at as one: a vector of the compiler's, which the processor's vector
// registers hold where it has them.
using Chunk = signed char __attribute__((vector_size(16)));
constexpr std::size_t kChunk = sizeof(Chunk);
// Whether the compiler has vector registers to hold a chunk in. WebAssembly without its SIMD
// extension has none: a chunk is then sixteen single bytes, slower than the eight-byte words.
#if defined(__wasm__) && !defined(__wasm_simd128__)
constexpr bool kChunksInRegisters = false;
#else
constexpr bool kChunksInRegisters = true;
#endif

// A chunk of sixteen bytes `byte`.
inline Chunk every_byte(unsigned char byte) {
  return Chunk{} + static_cast<signed char>(byte);
}

// A bit for each byte of a chunk of marks (each byte all ones or all zeros), set where the mark
// is zero: the byte at i in bit i (its two words read as little-endian). A speed trick: the top
// bits of a word's bytes are moved into its top byte by one multiplication (the top bit of byte
// j lands on bit 56 + j, and no other product reaches that byte).
inline std::uint32_t zero_bits(const Chunk& marks) {
  constexpr std::uint64_t kGather = 0x0002040810204081ULL;
  std::uint64_t words[2];
  std::memcpy(words, &marks, sizeof words);
  const auto bits = [](std::uint64_t word) {
    return static_cast<std::uint32_t>(((~word & kTopBits) * kGather) >> 56);
  };
  return bits(words[0]) | bits(words[1]) << 8;
}

// Whether each byte of a chunk of marks is marked.
inline bool all_marked(const Chunk& marks) {
  std::uint64_t words[2];
  std::memcpy(words, &marks, sizeof words);
  return (words[0] & words[1]) == ~std::uint64_t{0};
}

// blank_words of a field of 16 to 32 bytes, its rest read as the two chunks plain_two_chunks
// reads.
inline bool blank_chunks(const char* p, std::size_t n) {
  constexpr std::uint64_t kBlanks = kEveryByte * ascii::kBlank;
  std::uint64_t word;
  std::memcpy(&word, p, kWord);
  if (word != kBlanks) return false;
  Chunk first;
  Chunk second;
  std::memcpy(&first, p, kChunk);
  std::memcpy(&second, p + n - kChunk, kChunk);
  const Chunk blanks = every_byte(ascii::kBlank);
  return all_marked((first == blanks) & (second == blanks));
}

// plain_field<true, true> of a field of 16 to 32 bytes, as most are, for a delimiter other than a
// blank (`delimiters` is the printable delimiter in every byte). The field is read as two chunks,
// at 0 and at n - 16 (over each other in a field shorter than 32). A speed trick: a chunk is
// looked at whole for bytes that need quotes or decoding, and its blanks are found as a bit for
// each byte, so that the field's trailing blanks are counted without a branch and without a
// loop whose count the processor would have to guess.
inline bool plain_two_chunks(const char* p, std::size_t n, const Chunk& delimiters, char*& at,
                             std::size_t& kept) {
  const std::size_t last = n - kChunk;
  Chunk first;
  Chunk second;
  std::memcpy(&first, p, kChunk);
  std::memcpy(&second, p + last, kChunk);
  std::memcpy(at, &first, kChunk);
  std::memcpy(at + last, &second, kChunk);
  const Chunk blanks = every_byte(ascii::kBlank);
  const std::uint64_t others =
      zero_bits(first == blanks) | static_cast<std::uint64_t>(zero_bits(second == blanks)) << last;
  // The place after the last bit set, 0 for none, with no test for none.
  kept = static_cast<std::size_t>(63 - std::countl_zero(others << 1 | 1));
  // Above 31 as signed bytes: neither a control byte nor one past ASCII (those are negative).
  const Chunk controls = every_byte(ascii::kBlank - 1);
  const Chunk quotes = every_byte(ascii::kQuote);
  if (!all_marked((first > controls) & ~((first == quotes) | (first == delimiters)) &
                  (second > controls) & ~((second == quotes) | (second == delimiters)))) {
    return false;
  }
  at += kept;
  return true;
}

}  // namespace

CsvFormat::CsvFormat(const CodePage& code_page, const CsvStyle& style)
    : page_(code_page),
      style_(style),
      printable_delimiter_(static_cast<unsigned char>(style.delimiter) < ascii::kBlank
                               ? ascii::kQuote
                               : static_cast<unsigned char>(style.delimiter)),
      chunks_(kChunksInRegisters && kWordsFromTheLowByte &&
              style.delimiter != static_cast<char>(ascii::kBlank)) {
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
// are written to `at` as they are looked at, and, when the field is plain, `at` moves past them;
// with `trim` as well, `kept` is set to the field's length without its trailing blanks, found in
// the same words, plain or not, and `at` moves past only those (the blanks copied after them are
// written over by what comes next). The words are looked at without a test each (suspects), the
// test made once for the field.
template <bool copy, bool trim = false>
inline bool plain_field(std::string_view bytes, std::uint64_t delimiter_bytes, char*& at,
                        std::size_t& kept) {
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  kept = trim && kWordsFromTheLowByte ? 0 : n;
  std::uint64_t seen = 0;
  if (n >= kWord) {
    if constexpr (trim) {
      if (blank_words(p, n)) {
        kept = 0;
        return true;
      }
    }
    std::uint64_t nonblank_words = 0;
    const auto look = [&](std::size_t i) {
      std::uint64_t word;
      std::memcpy(&word, p + i, kWord);
      seen |= suspects(word, delimiter_bytes);
      if constexpr (copy) std::memcpy(at + i, &word, kWord);
      if constexpr (trim && kWordsFromTheLowByte) {
        nonblank_words = nonblank_words * 2 + std::uint64_t{word != kEveryByte * ascii::kBlank};
      }
    };
    for (std::size_t i = 0; i + kWord <= n; i += kWord) look(i);
    look(n - kWord);
    if constexpr (trim && kWordsFromTheLowByte) {
      kept = n / kWord < kMostCountedWords ? kept_from_words(p, n, nonblank_words)
                                           : kept_length(bytes);
    }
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
  if constexpr (trim && !kWordsFromTheLowByte) kept = kept_length(bytes);
  if ((seen & kTopBits) != 0) return false;
  if constexpr (copy) at += kept;
  return true;
}

bool CsvFormat::is_plain(std::string_view bytes) const {
  char* none = nullptr;
  std::size_t kept = 0;
  return plain_field<false>(bytes, kEveryByte * printable_delimiter_, none, kept);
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
  return write_field(bytes, quoted, high, starts_formula(bytes), at);
}

// The field looked at as the two chunks plain_two_chunks read: its trailing blanks hold no byte
// that asks for quotes or decoding, the delimiter not being a blank.
char* CsvFormat::write_special_chunks(std::string_view field, std::size_t kept, char* at) const {
  const std::size_t last = field.size() - kChunk;
  Chunk first;
  Chunk second;
  std::memcpy(&first, field.data(), kChunk);
  std::memcpy(&second, field.data() + last, kChunk);
  const auto asks_quotes = [this](const Chunk& chunk) {
    return (chunk == every_byte(static_cast<unsigned char>(style_.delimiter))) |
           (chunk == every_byte(ascii::kQuote)) | (chunk == every_byte(ascii::kCr)) |
           (chunk == every_byte(ascii::kLf));
  };
  const bool quoted = !all_marked(~(asks_quotes(first) | asks_quotes(second)));
  const bool high = !all_marked((first | second) >= 0);
  return write_field(field.substr(0, kept), quoted, high, false, at);
}

char* CsvFormat::write_field(std::string_view bytes, bool quoted, bool high, bool formula,
                             char* at) const {
  if (quoted) *at++ = kQuote;
  if (formula) *at++ = kTextMark;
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
  const Chunk delimiters = every_byte(printable_delimiter_);
  const char delimiter = style_.delimiter;
  const bool escape_formulas = style_.escape_formulas;
  const bool chunks = chunks_;
  // Each field and the delimiter after it; the last delimiter is taken back.
  for (const std::string_view field : fields) {
    std::size_t kept = 0;
    if (escape_formulas && looks_like_formula(field)) {
      at = write_special(field.substr(0, kept_length(field)), at);
    } else if (chunks && field.size() - kChunk <= kChunk) {  // 16 to 32 bytes
      if (!blank_chunks(field.data(), field.size()) &&
          !plain_two_chunks(field.data(), field.size(), delimiters, at, kept)) {
        at = write_special_chunks(field, kept, at);
      }
    } else if (!plain_field<true, true>(field, delimiter_bytes, at, kept)) {
      at = write_special(field.substr(0, kept), at);
    }
    *at++ = delimiter;
  }
  if (count != 0) --at;
  at = std::copy_n(kRowEnd, 2, at);
  out.append(start, static_cast<std::size_t>(at - start));
}

}  // namespace mergeloom
