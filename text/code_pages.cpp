/*
 * Joins two included tables, one of characters and one of case counterparts, into a single array
 * at compile time and answers lookups from it. Rows are paired by position, so both tables must
 * list the same page numbers in the same order; two static assertions stop the build otherwise.
 * The span and the pointers handed out refer to that array, which lasts as long as the program.
 */
#include "code_pages.h"

#include <algorithm>

namespace text {
namespace {

struct PageCharacters {
  int number;
  const char* iconv_name;
  std::array<char32_t, kHighBytes> characters;
};
struct PageCases {
  int number;
  std::array<unsigned char, kHighBytes> upper;
  std::array<unsigned char, kHighBytes> lower;
};

constexpr PageCharacters kCharacters[] = {
#include "code_pages.inc"
};
constexpr PageCases kCases[] = {
#include "code_page_cases.inc"
};
constexpr std::size_t kPageCount = std::size(kCharacters);
// A shorter kCases would be indexed past its end below; a longer one would have its extra rows
// ignored.
static_assert(std::size(kCases) == kPageCount, "code_page_cases.inc is out of date");

constexpr std::array<CodePage, kPageCount> make_pages() {
  std::array<CodePage, kPageCount> pages{};
  for (std::size_t i = 0; i < kPageCount; ++i) {
    pages[i] = {kCharacters[i].number, kCharacters[i].iconv_name, kCharacters[i].characters,
                kCases[i].upper, kCases[i].lower};
  }
  return pages;
}

constexpr bool pages_agree() {
  for (std::size_t i = 0; i < kPageCount; ++i) {
    if (kCharacters[i].number != kCases[i].number) return false;
  }
  return true;
}
static_assert(pages_agree(), "code_page_cases.inc is out of date");

constexpr std::array<CodePage, kPageCount> kPages = make_pages();

}  // namespace

std::span<const CodePage> code_pages() {
  return kPages;
}

const CodePage* find_code_page(int number) {
  const auto found = std::find_if(kPages.begin(), kPages.end(),
                                  [number](const CodePage& page) { return page.number == number; });
  return found == kPages.end() ? nullptr : &*found;
}

std::string code_page_list() {
  std::string list;
  for (const CodePage& page : kPages) {
    if (!list.empty()) list += ", ";
    list += std::to_string(page.number);
  }
  return list;
}

}  // namespace text
