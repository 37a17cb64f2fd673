#pragma once

#include <cstddef>
#include <string_view>

// The bytes the filter gives a meaning to, and the one case rule every comparison of names and
// letters follows: only the ASCII letters have a case.
namespace text {

inline constexpr char kTab = '\t';
inline constexpr char kLineFeed = '\n';
inline constexpr char kCarriageReturn = '\r';
inline constexpr char kEndOfFileMark = 26;  // Ctrl-Z
inline constexpr char kSpace = ' ';
inline constexpr char kDoubleQuote = '"';
inline constexpr char kApostrophe = '\'';
inline constexpr char kCaseDistance = 'a' - 'A';

constexpr bool is_lower_case(char c) {
  return c >= 'a' && c <= 'z';
}
constexpr bool is_upper_case(char c) {
  return c >= 'A' && c <= 'Z';
}

constexpr char upper_case(char c) {
  return is_lower_case(c) ? static_cast<char>(c - kCaseDistance) : c;
}

constexpr bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper_case(a[i]) != upper_case(b[i])) return false;
  }
  return true;
}

}  // namespace text
