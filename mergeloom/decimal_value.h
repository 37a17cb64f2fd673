#pragma once

#include <cmath>
#include <cstdlib>
#include <string>
#include <version>  // tells whether the C++ library parses doubles

#if defined(__cpp_lib_to_chars)
#include <charconv>
#include <system_error>
#endif

namespace mergeloom {

// The value of the text of a decimal number as the header writes one (digits, perhaps a point
// and more digits, perhaps "e", a sign and digits; no sign in front), rounded to the nearest
// double. A number too large for a double is infinity, one too small for it the nearest subnormal
// or 0.
//
// Two ways to the same value: the C++ library's parse where it has one for doubles, else the C
// library's (a C library without a locale of its own, as WebAssembly's, reads the point as the
// point). Both round correctly, so both give every bit of the value alike.
inline double decimal_value_by_strtod(const std::string& text) {
  // Past the range: HUGE_VAL (infinity), or the nearest subnormal or 0.
  return std::strtod(text.c_str(), nullptr);
}

#if defined(__cpp_lib_to_chars)
inline double decimal_value_by_from_chars(const std::string& text) {
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    const bool tiny = text.find("e-") != std::string::npos;
    value = tiny ? 0.0 : HUGE_VAL;
  }
  return value;
}
#endif

inline double decimal_value(const std::string& text) {
#if defined(__cpp_lib_to_chars)
  return decimal_value_by_from_chars(text);
#else
  return decimal_value_by_strtod(text);
#endif
}

}  // namespace mergeloom
