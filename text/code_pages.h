#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>

namespace text {

inline constexpr std::size_t kHighBytes = 128;  // the bytes 128 to 255 a code page gives
inline constexpr int kDefaultCodePage = 437;

// A DOS code page: the Unicode character of each byte from 128 to 255 (bytes 0 to 127 are
// ASCII), and the byte u and s turn each of them into (itself when it has no counterpart).
struct CodePage {
  int number;
  const char* iconv_name;
  std::array<char32_t, kHighBytes> characters;
  std::array<unsigned char, kHighBytes> upper;
  std::array<unsigned char, kHighBytes> lower;
};

// Every page text knows, in the order of their numbers.
std::span<const CodePage> code_pages();
// The page of that number, or nothing.
const CodePage* find_code_page(int number);
// The numbers of the pages, as a message lists them: "437, 737, ..., 866".
std::string code_page_list();

}  // namespace text
