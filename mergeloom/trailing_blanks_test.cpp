#include "trailing_blanks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace mergeloom {
namespace {

std::size_t naive_kept_length(std::string_view value) {
  std::size_t length = value.size();
  while (length > 0 && value[length - 1] == ' ') --length;
  return length;
}

// The value in a heap block of exactly its size, so that a read past either end of it is one
// the address sanitizer sees.
void expect_kept_like_naive(const std::string& text, const char* shape, std::size_t position) {
  auto exact = std::make_unique<char[]>(text.size());
  std::copy(text.begin(), text.end(), exact.get());
  const std::string_view value(exact.get(), text.size());
  EXPECT_EQ(kept_length(value), naive_kept_length(text))
      << shape << ", length " << text.size() << ", position " << position;
  std::string_view trimmed = value;
  trim_trailing_blanks(trimmed);
  EXPECT_EQ(trimmed, std::string_view(text).substr(0, naive_kept_length(text)));
}

// Every length through the short, the word-by-word and the from-the-end ways (up to ten words),
// with one other byte among blanks, one blank among other bytes, and the last other byte at
// every position over earlier bytes of either kind.
TEST(KeptLength, AgreesWithTheByteByByteTrimAtEveryLengthAndPosition) {
  for (std::size_t length = 0; length <= 80; ++length) {
    expect_kept_like_naive(std::string(length, ' '), "all blanks", 0);
    expect_kept_like_naive(std::string(length, 'x'), "no blank", 0);
    for (std::size_t at = 0; at < length; ++at) {
      for (const char other : {'x', '\t', '\0', '\xa0', '!', '\x1f', '\x21'}) {
        std::string one_other(length, ' ');
        one_other[at] = other;
        expect_kept_like_naive(one_other, "one other byte", at);
        std::string one_blank(length, other);
        one_blank[at] = ' ';
        expect_kept_like_naive(one_blank, "one blank", at);
        // Every third byte up to `at` another one, and the byte at `at`; blanks elsewhere.
        std::string prefix(length, ' ');
        for (std::size_t i = 0; i < at; i += 3) prefix[i] = other;
        prefix[at] = other;
        expect_kept_like_naive(prefix, "other bytes up to", at);
      }
    }
  }
}

}  // namespace
}  // namespace mergeloom
