#pragma once

#include <array>
#include <string_view>

#include "code_pages.h"

namespace text {

// The UTF-8 bytes of each byte from 128 to 255 of a code page (a character of the pages takes
// at most three).
class Utf8Encoding {
 public:
  explicit Utf8Encoding(const CodePage& page);
  // The UTF-8 of a byte from 128 on.
  std::string_view of(unsigned char byte) const {
    const Encoded& e = encoded_[byte - kHighBytes];
    return {e.bytes.data(), e.size};
  }

 private:
  static constexpr std::size_t kMaxBytes = 4;
  struct Encoded {
    std::array<char, kMaxBytes> bytes;
    std::size_t size;
  };
  std::array<Encoded, kHighBytes> encoded_;
};

}  // namespace text
