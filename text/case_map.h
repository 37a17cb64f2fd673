#pragma once

#include <array>
#include <cstddef>

#include "code_pages.h"

namespace text {

inline constexpr std::size_t kByteValues = 256;

// The byte u and the byte s turn each byte into: the ASCII letters always, and under a code page
// the page's letters that have a counterpart in the page too.
struct CaseMap {
  std::array<unsigned char, kByteValues> upper;
  std::array<unsigned char, kByteValues> lower;
};

CaseMap case_map_of(const CodePage& page);

}  // namespace text
