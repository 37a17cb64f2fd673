/*
 * Checks the page tables through what is built on them: the lookup by number, the case map of a
 * page and the UTF-8 form of its characters. The pages differ in which letters they pair, so bytes
 * are sampled from several. The first test asserts that 437 is there before reading from it, and
 * the later tests rely on the pages they name.
 */
#include "code_pages.h"

#include <gtest/gtest.h>

#include "case_map.h"
#include "utf8_encoding.h"

namespace text {
namespace {

TEST(CodePages, KnowsTheTablesPages) {
  ASSERT_NE(find_code_page(437), nullptr);
  ASSERT_NE(find_code_page(850), nullptr);
  // The table starts at byte 128, so 0x82 (130) is entry 2.
  EXPECT_EQ(find_code_page(437)->characters[0x82 - 128], U'\u00e9');
  EXPECT_EQ(find_code_page(1252), nullptr);
  EXPECT_EQ(code_page_list(), "437, 737, 775, 850, 852, 860, 861, 862, 863, 865, 866");
}

// The letters whose counterpart is in the page change, both ways; the others stay.
TEST(CaseMap, ChangesTheCaseOfThePagesLetters) {
  struct Pair {
    int page;
    unsigned char lower;
    unsigned char upper;
  };
  const Pair pairs[] = {
      {437, 0x82, 0x90},  // é É
      {850, 0x82, 0x90},  // é É
      {850, 0xa0, 0xb5},  // á Á
      {437, 0x81, 0x9a},  // ü Ü
      {437, 0xa4, 0xa5},  // ñ Ñ
      {866, 0xa0, 0x80},  // а А
      {852, 0xa5, 0xa4},  // ą Ą
      {737, 0x98, 0x80},  // α Α
  };
  for (const Pair& p : pairs) {
    const CaseMap map = case_map_of(*find_code_page(p.page));
    EXPECT_EQ(map.upper[p.lower], p.upper) << p.page << " " << int(p.lower);
    EXPECT_EQ(map.lower[p.upper], p.lower) << p.page << " " << int(p.upper);
    EXPECT_EQ(map.upper[p.upper], p.upper);
    EXPECT_EQ(map.lower[p.lower], p.lower);
  }
  const CaseMap cp437 = case_map_of(*find_code_page(437));
  // Under 850 the same byte does change, to 0xb5, as the pairs above have it.
  EXPECT_EQ(cp437.upper[0xa0], 0xa0) << "437 has no capital a with acute";
  EXPECT_EQ(cp437.upper[0xe1], 0xe1) << "the sharp s has no single capital";
  EXPECT_EQ(cp437.upper[0xb0], 0xb0) << "a box-drawing character has no case";
  // 'a' (97) must become 65, while '[' (91), just past 'Z', must stay.
  for (unsigned c = 0; c < 128; ++c) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    EXPECT_EQ(cp437.upper[c], lower ? c - 32 : c);
    EXPECT_EQ(cp437.lower[c], upper ? c + 32 : c);
  }
}

TEST(Utf8Encoding, GivesThePagesCharacters) {
  const Utf8Encoding cp437(*find_code_page(437));
  // U+00E9 takes two bytes: 0xc0 + 3 for its top bits and 0x80 + 0x29 for the low six.
  EXPECT_EQ(cp437.of(0x82), "\xc3\xa9");      // é
  EXPECT_EQ(cp437.of(0xb0), "\xe2\x96\x91");  // ░
  EXPECT_EQ(cp437.of(0xff), "\xc2\xa0");      // no-break space
  const Utf8Encoding cp866(*find_code_page(866));
  EXPECT_EQ(cp866.of(0x80), "\xd0\x90");  // А
}

}  // namespace
}  // namespace text
