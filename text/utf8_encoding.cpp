/*
 * Encodes the upper half of a code page once, in the constructor, so that of() only looks up a
 * finished entry. Each character gets the shortest form its value fits, with the length stored
 * beside it. The views of() returns point into this object and must not outlive it.
 */
#include "utf8_encoding.h"

namespace text {
namespace {

constexpr char32_t kLastOneByte = 0x7f;
constexpr char32_t kLastTwoBytes = 0x7ff;
constexpr char32_t kLastThreeBytes = 0xffff;
constexpr unsigned kContinuationBits = 6;
constexpr unsigned char kContinuation = 0x80;
constexpr unsigned char kContinuationMask = 0x3f;
constexpr unsigned char kLeadOfTwo = 0xc0;
constexpr unsigned char kLeadOfThree = 0xe0;
constexpr unsigned char kLeadOfFour = 0xf0;

// The mask drops the higher bits, which earlier bytes of the sequence carry.
char continuation(char32_t c, unsigned shift) {
  return static_cast<char>(kContinuation | ((c >> shift) & kContinuationMask));
}

}  // namespace

Utf8Encoding::Utf8Encoding(const CodePage& page) : encoded_{} {
  for (std::size_t i = 0; i < kHighBytes; ++i) {
    const char32_t c = page.characters[i];
    Encoded& e = encoded_[i];
    if (c <= kLastOneByte) {
      e.bytes = {static_cast<char>(c)};
      e.size = 1;
    } else if (c <= kLastTwoBytes) {
      // For example, 0xe9 gives 0xc0 | 3 = 0xc3, then 0x80 | 0x29 = 0xa9.
      e.bytes = {static_cast<char>(kLeadOfTwo | (c >> kContinuationBits)), continuation(c, 0)};
      e.size = 2;
    } else if (c <= kLastThreeBytes) {
      e.bytes = {static_cast<char>(kLeadOfThree | (c >> (2 * kContinuationBits))),
                 continuation(c, kContinuationBits), continuation(c, 0)};
      e.size = 3;
    } else {
      e.bytes = {static_cast<char>(kLeadOfFour | (c >> (3 * kContinuationBits))),
                 continuation(c, 2 * kContinuationBits), continuation(c, kContinuationBits),
                 continuation(c, 0)};
      e.size = 4;
    }
  }
}

}  // namespace text
