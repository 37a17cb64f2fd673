/*
 * Makes a name fit for a message line by escaping its control bytes in one pass.
 */
#include "shown_name.h"

namespace dostools {
namespace {

constexpr unsigned char kFirstPrintable = 32;
constexpr unsigned char kDelete = 127;
constexpr unsigned kOctalDigitBits = 3;
constexpr unsigned kOctalDigitMask = 7;

bool is_control(unsigned char c) {
  return c < kFirstPrintable || c == kDelete;
}

}  // namespace

std::string shown_name(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  for (const char ch : name) {
    // Where char is signed, bytes from 128 up would be negative and count as control bytes without
    // this.
    const auto c = static_cast<unsigned char>(ch);
    if (!is_control(c)) {
      shown += ch;
      continue;
    }
    shown += '\\';
    for (int digit = 2; digit >= 0; --digit) {
      // Byte 27 gives 0, 3 and 3, from shifts by 6, 3 and 0.
      shown += static_cast<char>('0' + ((c >> (kOctalDigitBits * digit)) & kOctalDigitMask));
    }
  }
  return shown;
}

}  // namespace dostools
