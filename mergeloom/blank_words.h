#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "ascii.h"

namespace mergeloom {

// Words of eight bytes looked at whole, as the writers of CSV and JSON Lines look at a value: its
// blanks found and its trailing blanks counted without a branch a byte.

inline constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
inline constexpr std::uint64_t kTopBits = 0x8080808080808080ULL;
inline constexpr std::size_t kWord = sizeof(std::uint64_t);
inline constexpr std::uint64_t kEightBlanks = kEveryByte * ascii::kBlank;
// Whether a word read from memory holds its first byte in its low bits (a little-endian host).
inline constexpr bool kWordsFromTheLowByte = std::endian::native == std::endian::little;

// The bytes of `word` that are not blanks, as nonzero bytes.
constexpr std::uint64_t others_than_blanks(std::uint64_t word) {
  return word ^ kEightBlanks;
}

// Where the word read at `at` ends without its trailing blanks, or `kept` when it is all blanks
// (the word read as little-endian: the byte at the highest address is the most significant). A
// speed trick: the choice is made with a mask, not a branch, which the processor would guess
// wrong at every value whose words of blanks begin where the last record's did not.
inline std::size_t kept_in_word(std::uint64_t word, std::size_t at, std::size_t kept) {
  const std::uint64_t others = others_than_blanks(word);
  const std::size_t end = at + kWord - static_cast<std::size_t>(std::countl_zero(others | 1)) / 8;
  const std::size_t blanks = std::size_t{0} - static_cast<std::size_t>(others == 0);
  return (kept & blanks) | (end & ~blanks);
}

// The most words of a value that blank_words looks at without a loop.
inline constexpr std::size_t kShortValueWords = 4;

// Whether a value of eight bytes or more is all blanks, as many are. A speed trick: its first
// word tells most values apart (a value with text has it at its start), and the rest is read
// only when that word is blank: the other test is then one the processor foresees.
inline bool blank_words(const char* p, std::size_t n) {
  std::uint64_t word;
  std::memcpy(&word, p, kWord);
  if (word != kEightBlanks) return false;
  const auto others_at = [p](std::size_t i) {
    std::uint64_t bytes;
    std::memcpy(&bytes, p + i, kWord);
    return others_than_blanks(bytes);
  };
  if (n <= kShortValueWords * kWord) {
    // Three more words, the last at n - 8 (each over the one before in a shorter value): no loop
    // whose count the processor would have to guess.
    const std::size_t last = n - kWord;
    return (others_at(std::min(kWord, last)) | others_at(std::min(2 * kWord, last)) |
            others_at(last)) == 0;
  }
  std::uint64_t others = 0;
  for (std::size_t i = kWord; i + kWord <= n; i += kWord) {
    std::memcpy(&word, p + i, kWord);
    others |= others_than_blanks(word);
  }
  std::memcpy(&word, p + n - kWord, kWord);
  return (others | others_than_blanks(word)) == 0;
}

// Whether the value is blanks only (or empty).
inline bool all_blanks(std::string_view value) {
  if (value.size() >= kWord) return blank_words(value.data(), value.size());
  return std::all_of(value.begin(), value.end(),
                     [](char c) { return c == static_cast<char>(ascii::kBlank); });
}

// The most words of a value that kept_from_words counts: bit 63 is its own.
inline constexpr std::size_t kMostCountedWords = 63;

// Where a value of eight bytes or more, not all blanks, ends without its trailing blanks, from a
// bit for each word read that holds a byte other than a blank: the words at 0, 8, 16 and so on,
// then the last eight bytes (over the word before them); that last word is bit 0, the one before
// it bit 1 and so on. The kept bytes end in the word of the lowest bit set. A speed trick: no
// branch, which the processor would guess wrong at every value whose blanks begin in another
// word than the last record's did; bit 63, set, spares countr_zero its test for no bit at all.
inline std::size_t kept_from_words(const char* p, std::size_t n, std::uint64_t nonblank_words) {
  constexpr std::uint64_t kAboveTheWords = std::uint64_t{1} << 63;
  const auto lowest = static_cast<std::size_t>(std::countr_zero(nonblank_words | kAboveTheWords));
  // The word of bit 0 is at n - 8, less than 8 * (n / 8).
  const std::size_t from = std::min((n / kWord - lowest) * kWord, n - kWord);
  std::uint64_t word;
  std::memcpy(&word, p + from, kWord);
  return from + kWord -
         static_cast<std::size_t>(std::countl_zero(others_than_blanks(word) | 1)) / 8;
}

}  // namespace mergeloom
