/*
 * Fills a full 256-entry table for each direction: bytes 0 to 127 by the ASCII rule, the rest from
 * the page's own tables.
 */
#include "case_map.h"

#include "ascii.h"

namespace text {

CaseMap case_map_of(const CodePage& page) {
  CaseMap map{};
  for (std::size_t c = 0; c < kHighBytes; ++c) {
    const char ascii = static_cast<char>(c);
    map.upper[c] = static_cast<unsigned char>(upper_case(ascii));
    map.lower[c] = static_cast<unsigned char>(
        is_upper_case(ascii) ? static_cast<char>(ascii + kCaseDistance) : ascii);
  }
  // Page entry i belongs to byte 128 + i, so 0x82 takes entry 2.
  for (std::size_t i = 0; i < kHighBytes; ++i) {
    map.upper[kHighBytes + i] = page.upper[i];
    map.lower[kHighBytes + i] = page.lower[i];
  }
  return map;
}

}  // namespace text
