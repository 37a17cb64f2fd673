#include "utf8.h"

namespace dostools {
namespace {

// How many bytes a well-formed UTF-8 character beginning with `lead` has, and the range its
// second byte must lie in (which rules out overlong forms, surrogates and code points past
// U+10FFFF); 0 when `lead` begins none.
struct Lead {
  std::size_t length;
  unsigned char second_low;
  unsigned char second_high;
};
constexpr Lead lead_of(unsigned char lead) {
  if (lead >= 0xc2 && lead <= 0xdf) return {2, 0x80, 0xbf};
  if (lead == 0xe0) return {3, 0xa0, 0xbf};
  if (lead == 0xed) return {3, 0x80, 0x9f};
  if (lead >= 0xe1 && lead <= 0xef) return {3, 0x80, 0xbf};
  if (lead == 0xf0) return {4, 0x90, 0xbf};
  if (lead >= 0xf1 && lead <= 0xf3) return {4, 0x80, 0xbf};
  if (lead == 0xf4) return {4, 0x80, 0x8f};
  return {0, 0, 0};
}

bool is_continuation(unsigned char c) {
  return c >= 0x80 && c <= 0xbf;
}

}  // namespace

Utf8Start utf8_start(std::string_view text) {
  using State = Utf8Start::State;
  if (text.empty()) return {State::kIncomplete};
  const auto first = static_cast<unsigned char>(text[0]);
  if (first < kFirstNonAscii) return {State::kWhole, 1};
  const Lead lead = lead_of(first);
  if (lead.length == 0) return {State::kInvalid};
  for (std::size_t i = 1; i < lead.length; ++i) {
    if (i == text.size()) return {State::kIncomplete};
    const auto c = static_cast<unsigned char>(text[i]);
    const bool fits = i == 1 ? c >= lead.second_low && c <= lead.second_high : is_continuation(c);
    if (!fits) return {State::kInvalid};
  }
  return {State::kWhole, lead.length};
}

}  // namespace dostools
