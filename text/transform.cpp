#include "transform.h"

#include <array>
#include <cstring>

#include "ascii.h"

namespace text {
namespace {

constexpr unsigned kLetterCount = 26;
constexpr std::size_t kChunk = 8;  // bytes read ahead by the compacting passes

// Byte classes, one bit each.
enum ByteClass : unsigned char {
  kBlank = 0x01,
  kQuote = 0x02,
  kLower = 0x04,
  kUpper = 0x08,
};

constexpr std::array<unsigned char, 256> make_class_table() {
  std::array<unsigned char, 256> table{};
  for (unsigned c = 0; c < table.size(); ++c) {
    unsigned char bits = 0;
    if (c == kSpace || c == kTab) bits |= kBlank;
    if (c == kApostrophe || c == kDoubleQuote) bits |= kQuote;
    if (is_lower_case(static_cast<char>(c))) bits |= kLower;
    if (is_upper_case(static_cast<char>(c))) bits |= kUpper;
    table[c] = bits;
  }
  return table;
}

constexpr std::array<unsigned char, 256> kClass = make_class_table();

}  // namespace

int is_blank(unsigned char c) {
  return (kClass[c] & kBlank) ? 1 : 0;
}

namespace {

// Hands the n bytes of s to step in order. Each byte is read before anything is written over
// it, and eight bytes at a time are read ahead of the writing: stores that trail the loads
// closely in the same buffer would otherwise stall every load.
template <class Step>
inline void for_each_byte(const char* s, std::size_t n, Step step) {
  std::size_t r = 0;
  for (; r + kChunk <= n; r += kChunk) {
    unsigned char chunk[kChunk];
    std::memcpy(chunk, s + r, kChunk);
    for (std::size_t j = 0; j < kChunk; ++j) step(chunk[j]);
  }
  for (; r < n; ++r) step(static_cast<unsigned char>(s[r]));
}

// The quotation state as a pass keeps it while it runs: in locals of its own, which the writing
// into the line (through a char pointer, which may point anywhere) cannot disturb.
class QuoteTracker {
 public:
  // Every pass d, r, u, s begins outside any quotation; only keep_quoted carries over.
  explicit QuoteTracker(QuoteState& state) : state_(state) {}
  ~QuoteTracker() {
    state_.in_quote = in_quote_;
    state_.quote_char = quote_char_;
  }
  // track_quote for c, whose class is bits, with quote protection on (a tracker is made only
  // then): a character that is no quote character changes nothing.
  std::uint16_t track(unsigned char c, unsigned char bits) {
    if (bits & kQuote) pair_quote(in_quote_, quote_char_, c);
    return in_quote_;
  }

 private:
  QuoteState& state_;
  std::uint16_t in_quote_ = 0;
  std::uint8_t quote_char_ = kSpace;
};

// Only blanks go; a high byte is never a blank and stays where it is, as in every other pass.
std::size_t delete_all(char* s, std::size_t n, QuoteState& state) {
  std::size_t w = 0;
  if (state.keep_quoted == 0) {
    for_each_byte(s, n, [&](unsigned char c) {
      s[w] = static_cast<char>(c);
      w += is_blank(c) == 0;
    });
    return w;
  }
  QuoteTracker quotes(state);
  for_each_byte(s, n, [&](unsigned char c) {
    const unsigned char bits = kClass[c];
    const unsigned quoted = quotes.track(c, bits);
    s[w] = static_cast<char>(c);
    w += (quoted != 0) | ((bits & kBlank) == 0);
  });
  return w;
}

std::size_t delete_leading(char* s, std::size_t n) {
  std::size_t start = 0;
  while (start < n && is_blank(static_cast<unsigned char>(s[start]))) ++start;
  if (start > 0) std::memmove(s, s + start, n - start);
  return n - start;
}

std::size_t delete_trailing(char* s, std::size_t n, LineEnd line_end) {
  const bool ends_with_line_end =
      line_end == LineEnd::kept && n > 0 && static_cast<unsigned char>(s[n - 1]) == kLineFeed;
  std::size_t end = ends_with_line_end ? n - 1 : n;
  while (end > 0 && is_blank(static_cast<unsigned char>(s[end - 1]))) --end;
  if (ends_with_line_end) s[end++] = static_cast<char>(kLineFeed);
  return end;
}

// A blank outside any quotation becomes one space, or nothing right after such a space.
template <class Quoted>
std::size_t reduce_runs(char* s, std::size_t n, Quoted quoted) {
  std::size_t w = 0;
  unsigned after_blank = 0;
  for_each_byte(s, n, [&](unsigned char c) {
    const unsigned char bits = kClass[c];
    const unsigned blank = (quoted(c, bits) == 0) & ((bits & kBlank) != 0);
    s[w] = blank ? static_cast<char>(kSpace) : static_cast<char>(c);
    w += !(blank & after_blank);
    after_blank = blank;
  });
  return w;
}

std::size_t reduce_blanks(char* s, std::size_t n, QuoteState& state) {
  if (state.keep_quoted == 0) {
    return reduce_runs(s, n, [](unsigned char, unsigned char) { return 0u; });
  }
  QuoteTracker quotes(state);
  return reduce_runs(
      s, n, [&](unsigned char c, unsigned char bits) -> unsigned { return quotes.track(c, bits); });
}

// Case conversion without quote protection: plain arithmetic over whole blocks of 16 bytes, so
// that the compiler runs it on vectors; the last, partial block is done again as the block that
// ends the line (converting a byte twice changes nothing).
constexpr std::size_t kBlock = 16;

template <unsigned char First, int Shift>
inline void convert_bytes(unsigned char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = b[i];
    b[i] = static_cast<unsigned char>(
        c + (static_cast<unsigned char>(c - First) < kLetterCount ? Shift : 0));
  }
}

template <unsigned char First, int Shift>
void convert_all(char* s, std::size_t n) {
  auto* b = reinterpret_cast<unsigned char*>(s);
  if (n < kBlock) return convert_bytes<First, Shift>(b, n);
  // The last block is read before the blocks before it are written over.
  unsigned char last[kBlock];
  std::memcpy(last, b + n - kBlock, kBlock);
  convert_bytes<First, Shift>(last, kBlock);
  for (std::size_t i = 0; i + kBlock <= n; i += kBlock) convert_bytes<First, Shift>(b + i, kBlock);
  std::memcpy(b + n - kBlock, last, kBlock);
}

void to_upper_all(char* s, std::size_t n) {
  convert_all<'a', -kCaseDistance>(s, n);
}
void to_lower_all(char* s, std::size_t n) {
  convert_all<'A', kCaseDistance>(s, n);
}

void change_case_outside_quotes(char* s, std::size_t n, QuoteState& state, unsigned char from,
                                int shift) {
  QuoteTracker quotes(state);
  auto change = [&](unsigned char c) {
    const unsigned char bits = kClass[c];
    const bool changes = quotes.track(c, bits) == 0 && (bits & from) != 0;
    return static_cast<unsigned char>(c + (changes ? shift : 0));
  };
  std::size_t i = 0;
  for (; i + kChunk <= n; i += kChunk) {
    unsigned char chunk[kChunk];
    std::memcpy(chunk, s + i, kChunk);
    for (unsigned char& c : chunk) c = change(c);
    std::memcpy(s + i, chunk, kChunk);
  }
  for (; i < n; ++i) s[i] = static_cast<char>(change(static_cast<unsigned char>(s[i])));
}

// Case conversion by a code page's map: each byte looked up, outside quotations where quotes are
// kept (a quote character is no letter and maps to itself).
void map_bytes(char* s, std::size_t n, QuoteState& state,
               const std::array<unsigned char, CaseMap::kBytes>& map) {
  auto* b = reinterpret_cast<unsigned char*>(s);
  if (state.keep_quoted == 0) {
    for (std::size_t i = 0; i < n; ++i) b[i] = map[b[i]];
    return;
  }
  QuoteTracker quotes(state);
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = b[i];
    if (quotes.track(c, kClass[c]) == 0) b[i] = map[c];
  }
}

void to_upper(char* s, std::size_t n, QuoteState& state, const CaseMap* cases) {
  if (cases != nullptr) return map_bytes(s, n, state, cases->upper);
  if (state.keep_quoted == 0) return to_upper_all(s, n);
  change_case_outside_quotes(s, n, state, kLower, -kCaseDistance);
}

void to_lower(char* s, std::size_t n, QuoteState& state, const CaseMap* cases) {
  if (cases != nullptr) return map_bytes(s, n, state, cases->lower);
  if (state.keep_quoted == 0) return to_lower_all(s, n);
  change_case_outside_quotes(s, n, state, kUpper, kCaseDistance);
}

}  // namespace

bool passes_are_byte_local(InstructionSet set) {
  const InstructionSet byte_passes = DELETE_ALL | TO_UPPER | TO_LOWER;
  const InstructionSet line_passes = DELETE_LEADING | DELETE_TRAILING | REDUCE_BLANKS;
  if (set & line_passes) return false;
  return (set & KEEP_QUOTED) == 0 || (set & byte_passes) == 0;
}

std::size_t transform_bytes(char* line, std::size_t n, InstructionSet set, LineEnd line_end,
                            const CaseMap* cases) {
  QuoteState state;
  state.keep_quoted = set & KEEP_QUOTED;
  if (set & DELETE_ALL) n = delete_all(line, n, state);
  if (set & DELETE_LEADING) n = delete_leading(line, n);
  if (set & DELETE_TRAILING) n = delete_trailing(line, n, line_end);
  if (set & REDUCE_BLANKS) n = reduce_blanks(line, n, state);
  if (set & TO_UPPER) to_upper(line, n, state, cases);
  if (set & TO_LOWER) to_lower(line, n, state, cases);
  return n;
}

}  // namespace text
