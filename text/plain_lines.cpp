#include "plain_lines.h"

#include "ascii.h"

namespace text {
namespace {

constexpr std::size_t kScanChunk = 64;  // bytes looked at together, without an early exit

// Whether the byte at b and the one after it break a run: a zero byte, a CR without an LF after
// it, or an LF after something other than a CR.
inline unsigned breaks(const unsigned char* b) {
  return static_cast<unsigned>(b[0] == 0) | (static_cast<unsigned>(b[0] == kCarriageReturn) ^
                                             static_cast<unsigned>(b[1] == kLineFeed));
}

// The first place j below size - 1 where breaks(s + j), or size - 1 when there is none.
std::size_t first_break(const unsigned char* s, std::size_t size) {
  std::size_t j = 0;
  for (; j + kScanChunk < size; j += kScanChunk) {
    unsigned any = 0;
    for (std::size_t k = 0; k < kScanChunk; ++k) any |= breaks(s + j + k);
    if (any != 0) break;
  }
  while (j + 1 < size && breaks(s + j) == 0) ++j;
  return j;
}

}  // namespace

PlainRun find_plain_run(const char* text, std::size_t size) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  if (size == 0 || s[0] == kLineFeed) return {0, size};
  const std::size_t j = first_break(s, size);
  // Up to j every byte reads as it stands; so does the last byte when it is no zero (a CR there
  // may still pair with an LF beyond the piece).
  const bool whole = j + 1 == size && s[j] != 0;
  std::size_t end = j + 1;
  while (end > 0 && s[end - 1] != kLineFeed) --end;
  return {end, whole || j + 2 > size ? size : j + 2};
}

}  // namespace text
