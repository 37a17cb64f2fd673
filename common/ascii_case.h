#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The one case rule every comparison of names, extensions, options and drive letters follows:
// only the ASCII letters have a case.
namespace dostools {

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
constexpr char lower_case(char c) {
  return is_upper_case(c) ? static_cast<char>(c + kCaseDistance) : c;
}

constexpr bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper_case(a[i]) != upper_case(b[i])) return false;
  }
  return true;
}

// The text with its ASCII letters in upper (lower) case.
inline std::string upper_cased(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper_case(c);
  return out;
}
inline std::string lower_cased(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower_case(c);
  return out;
}

}  // namespace dostools
