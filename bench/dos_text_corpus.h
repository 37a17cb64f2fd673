#pragma once

// Lines like those of the DOS text files the benchmarks use: words, leading, inner and trailing
// runs of blanks and tabs, quotations in apostrophes and double quotes, empty lines and some
// high bytes; no line longer than 400 bytes, no NUL and no Ctrl-Z.
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace bench {

inline constexpr std::size_t kLongestLine = 400;
inline constexpr unsigned kCorpusSeed = 1987;

namespace detail {

inline const char* const kWords[] = {"the",  "Quick", "brown",  "FOX",   "jumps",  "over",  "lazy",
                                     "dog",  "DOS",   "record", "Field", "merge",  "line",  "Text",
                                     "1987", "a",     "of",     "and",   "Filter", "BLANK", "tab",
                                     "end",  "it's",  "don't",  "x=1;",  "(note)", "--"};
// High bytes that stay apart from LF, CR and Ctrl-Z once their top bit is cleared.
inline const unsigned char kHighBytes[] = {0x80, 0x82, 0x84, 0x94, 0xA4, 0xB0, 0xDB, 0xE1, 0xFC};

inline std::string blanks(std::mt19937& rng, int low, int high) {
  std::string s(std::uniform_int_distribution<int>(low, high)(rng), ' ');
  for (char& c : s) c = rng() % 5 == 0 ? '\t' : ' ';
  return s;
}

inline std::string word(std::mt19937& rng) {
  std::string w = kWords[rng() % std::size(kWords)];
  const unsigned roll = rng() % 100;
  if (roll < 5) return w + static_cast<char>(kHighBytes[rng() % std::size(kHighBytes)]);
  if (roll < 9) return "'" + w + " " + kWords[rng() % std::size(kWords)] + "'";
  if (roll < 13) return "\"" + w + "  " + kWords[rng() % std::size(kWords)] + "\"";
  return w;
}

}  // namespace detail

// One line of the mix, without its line end.
inline std::string corpus_line(std::mt19937& rng) {
  std::string s;
  if (rng() % 100 < 6) {
    s = rng() % 2 ? "" : detail::blanks(rng, 1, 6);
  } else {
    if (rng() % 10 < 4) s += detail::blanks(rng, 0, 8);
    const int words = std::uniform_int_distribution<int>(1, 18)(rng);
    for (int i = 0; i < words; ++i) {
      if (i > 0) s += rng() % 10 < 7 ? std::string(" ") : detail::blanks(rng, 2, 5);
      s += detail::word(rng);
    }
    if (rng() % 10 < 3) s += detail::blanks(rng, 1, 6);
  }
  if (s.size() > kLongestLine) s.resize(kLongestLine);
  return s;
}

// Lines of at least `bytes` bytes in all, each ending with line_end.
inline std::vector<std::string> corpus_lines(std::size_t bytes, const std::string& line_end) {
  std::mt19937 rng(kCorpusSeed);
  std::vector<std::string> lines;
  std::size_t total = 0;
  while (total < bytes) {
    lines.push_back(corpus_line(rng) + line_end);
    total += lines.back().size();
  }
  return lines;
}

}  // namespace bench
