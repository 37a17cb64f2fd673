#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "ascii.h"
#include "blank_words.h"

namespace mergeloom {

// How many bytes of `value` are left when its trailing blanks (32 only) are dropped.
//
// A speed trick: eight bytes at a time, the blanks after the last other byte of a word counted by
// where its last byte that differs from a blank lies (the word read as little-endian, as the
// hosts it runs on are: the byte at the highest address is the most significant one). A value of
// up to kWordsFromTheFront words (the width of most fields) has every one of its words looked at
// from the front, none skipped for what it holds: its branches then follow its width alone, the
// same for a field in every record, which the processor foresees, where stopping at the last
// other byte is a guess the processor gets wrong at most fields. A longer value is looked at from
// its end, up to the last word with another byte.
inline std::size_t kept_length(std::string_view value) {
  constexpr std::size_t kWordsFromTheFront = 8;
  const char* bytes = value.data();
  const std::size_t size = value.size();
  if constexpr (kWordsFromTheLowByte) {
    // A nonzero byte for every byte of the word at `at` that is not a blank.
    const auto others_at = [bytes](std::size_t at) {
      std::uint64_t word;
      std::memcpy(&word, bytes + at, kWord);
      return others_than_blanks(word);
    };
    // Where the word at `at` ends without its trailing blanks (`at` for eight blanks).
    const auto end_of = [](std::size_t at, std::uint64_t others) {
      return at + kWord - static_cast<std::size_t>(std::countl_zero(others)) / 8;
    };
    if (size >= kWord && size <= kWordsFromTheFront * kWord) {
      std::size_t kept = 0;
      for (std::size_t at = 0; at + kWord <= size; at += kWord) {
        const std::uint64_t others = others_at(at);
        kept = others != 0 ? end_of(at, others) : kept;
      }
      // The last eight bytes, over the word before them when the size is not a multiple of eight.
      const std::uint64_t others = others_at(size - kWord);
      return others != 0 ? end_of(size - kWord, others) : kept;
    }
    if (size < kWord) {
      std::size_t kept = 0;
      for (std::size_t i = 0; i < size; ++i) {
        kept = static_cast<unsigned char>(bytes[i]) != ascii::kBlank ? i + 1 : kept;
      }
      return kept;
    }
    std::size_t length = size;
    while (length >= kWord) {
      const std::uint64_t others = others_at(length - kWord);
      if (others != 0) return end_of(length - kWord, others);
      length -= kWord;
    }
    while (length > 0 && static_cast<unsigned char>(bytes[length - 1]) == ascii::kBlank) --length;
    return length;
  }
  std::size_t length = size;
  while (length > 0 && static_cast<unsigned char>(bytes[length - 1]) == ascii::kBlank) --length;
  return length;
}

// Drops the trailing blanks (32 only) of a value.
inline void trim_trailing_blanks(std::string_view& value) {
  value = value.substr(0, kept_length(value));
}

}  // namespace mergeloom
