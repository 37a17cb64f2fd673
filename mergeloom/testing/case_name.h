#pragma once

// The names of parameterised test cases, made from the words that describe them, so that a
// failure, a test listing and `ctest -R` name the case ("2040 write-protected, a key" is
// "2040WriteProtectedAKey"). Not part of the program.

#include <string>
#include <string_view>

namespace mergeloom::testing_support {

// The letters and digits of `what`, each word starting with a capital; everything else is dropped.
inline std::string case_name(std::string_view what) {
  std::string name;
  bool word_start = true;
  for (const char c : what) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit) {
      word_start = true;
      continue;
    }
    name += word_start && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    word_start = false;
  }
  return name;
}

// A number in a test name: digits, with "Minus" for a negative one.
inline std::string number_name(long long value) {
  const std::string digits = std::to_string(value);
  return value < 0 ? "Minus" + digits.substr(1) : digits;
}

// The name generator of a test whose cases carry their description in `what`.
struct NamedByWhat {
  template <class ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    return case_name(info.param.what);
  }
};

}  // namespace mergeloom::testing_support
