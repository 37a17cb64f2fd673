#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// UTF-8 both ways: a character's bytes, and how long the well-formed character at the start of a
// text is.
namespace dostools {

inline constexpr unsigned char kFirstNonAscii = 0x80;  // the first byte that is not ASCII
inline constexpr std::size_t kMaxUtf8 = 4;             // the bytes of the longest character

// A character's UTF-8, held in place.
struct Utf8 {
  std::array<char, kMaxUtf8> bytes{};
  unsigned char length = 0;
  constexpr std::string_view view() const { return {bytes.data(), length}; }
};

// The UTF-8 of code point `c` (a scalar value: no surrogate, at most U+10FFFF).
constexpr Utf8 utf8_of(char32_t c) {
  constexpr unsigned kBits = 6;  // of each continuation byte
  constexpr unsigned kContinuation = 0x80;
  constexpr unsigned kMask = 0x3f;
  Utf8 out;
  auto put = [&out](unsigned value) { out.bytes[out.length++] = static_cast<char>(value); };
  auto continuation = [&](unsigned shift) { put(kContinuation | ((c >> shift) & kMask)); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xc0 | (c >> kBits));
    continuation(0);
  } else if (c < 0x10000) {
    put(0xe0 | (c >> (2 * kBits)));
    continuation(kBits);
    continuation(0);
  } else {
    put(0xf0 | (c >> (3 * kBits)));
    continuation(2 * kBits);
    continuation(kBits);
    continuation(0);
  }
  return out;
}

// What begins a text taken as UTF-8.
struct Utf8Start {
  enum class State {
    kWhole,       // a well-formed character of `length` bytes
    kIncomplete,  // the beginning of a character, cut at the end of the text (or no text)
    kInvalid,     // the first byte begins no character of well-formed UTF-8
  };
  State state = State::kInvalid;
  std::size_t length = 0;  // with kWhole
};

// The character at the start of `text`: overlong forms, surrogates and code points past U+10FFFF
// are not well-formed.
Utf8Start utf8_start(std::string_view text);

}  // namespace dostools
