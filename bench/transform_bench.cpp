// transform_line, one benchmark per pass and for the common mixes of passes, over lines like
// those of a DOS text file in file mode (each line still ends with its LF). Every iteration
// copies each line into a 512-byte line buffer and transforms it there; the "copy only"
// benchmark measures the copying alone, to be subtracted when reading the others.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "transform.h"

namespace {

constexpr std::size_t kLineBuffer = 512;
constexpr std::size_t kLongestLine = 400;
constexpr std::size_t kCorpusBytes = 256 * 1024;
constexpr unsigned kSeed = 1987;

const char* const kWords[] = {"the",  "Quick", "brown",  "FOX",   "jumps",  "over",  "lazy",
                              "dog",  "DOS",   "record", "Field", "merge",  "line",  "Text",
                              "1987", "a",     "of",     "and",   "Filter", "BLANK", "tab",
                              "end",  "it's",  "don't",  "x=1;",  "(note)", "--"};
const unsigned char kHighBytes[] = {0x80, 0x82, 0x84, 0x94, 0xA4, 0xB0, 0xDB, 0xE1, 0xFC};

std::string blanks(std::mt19937& rng, int low, int high) {
  std::string s(std::uniform_int_distribution<int>(low, high)(rng), ' ');
  for (char& c : s) c = rng() % 5 == 0 ? '\t' : ' ';
  return s;
}

std::string word(std::mt19937& rng) {
  std::string w = kWords[rng() % std::size(kWords)];
  const unsigned roll = rng() % 100;
  if (roll < 5) return w + static_cast<char>(kHighBytes[rng() % std::size(kHighBytes)]);
  if (roll < 9) return "'" + w + " " + kWords[rng() % std::size(kWords)] + "'";
  if (roll < 13) return "\"" + w + "  " + kWords[rng() % std::size(kWords)] + "\"";
  return w;
}

// One line of the mix: leading, inner and trailing blanks, quotations, high bytes, empty lines.
std::string line(std::mt19937& rng) {
  std::string s;
  if (rng() % 100 < 6) {
    s = rng() % 2 ? "" : blanks(rng, 1, 6);
  } else {
    if (rng() % 10 < 4) s += blanks(rng, 0, 8);
    const int words = std::uniform_int_distribution<int>(1, 18)(rng);
    for (int i = 0; i < words; ++i) {
      if (i > 0) s += rng() % 10 < 7 ? std::string(" ") : blanks(rng, 2, 5);
      s += word(rng);
    }
    if (rng() % 10 < 3) s += blanks(rng, 1, 6);
  }
  if (s.size() > kLongestLine) s.resize(kLongestLine);
  return s + '\n';
}

const std::vector<std::string>& corpus() {
  static const std::vector<std::string> lines = [] {
    std::mt19937 rng(kSeed);
    std::vector<std::string> v;
    std::size_t bytes = 0;
    while (bytes < kCorpusBytes) {
      v.push_back(line(rng));
      bytes += v.back().size();
    }
    return v;
  }();
  return lines;
}

std::size_t corpus_bytes() {
  std::size_t n = 0;
  for (const auto& l : corpus()) n += l.size();
  return n;
}

void BM_copy_only(benchmark::State& state) {
  std::array<char, kLineBuffer> buffer{};
  for (auto _ : state) {
    for (const auto& l : corpus()) {
      std::memcpy(buffer.data(), l.c_str(), l.size() + 1);
      benchmark::DoNotOptimize(buffer.data());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus_bytes()));
}
BENCHMARK(BM_copy_only);

void BM_transform_line(benchmark::State& state, text::InstructionSet set) {
  std::array<char, kLineBuffer> buffer{};
  for (auto _ : state) {
    for (const auto& l : corpus()) {
      std::memcpy(buffer.data(), l.c_str(), l.size() + 1);
      benchmark::DoNotOptimize(text::transform_line(buffer.data(), set, text::LineEnd::kept));
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus_bytes()));
}

// The length-known form that the driver can use when the reader already knows the length.
void BM_transform_text(benchmark::State& state, text::InstructionSet set) {
  std::array<char, kLineBuffer> buffer{};
  for (auto _ : state) {
    for (const auto& l : corpus()) {
      std::memcpy(buffer.data(), l.c_str(), l.size() + 1);
      benchmark::DoNotOptimize(
          text::transform_text(buffer.data(), l.size(), set, text::LineEnd::kept));
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus_bytes()));
}

using namespace text;
constexpr InstructionSet kAll =
    DELETE_ALL | DELETE_LEADING | DELETE_TRAILING | REDUCE_BLANKS | TO_UPPER | TO_LOWER;

BENCHMARK_CAPTURE(BM_transform_line, d, DELETE_ALL);
BENCHMARK_CAPTURE(BM_transform_line, l, DELETE_LEADING);
BENCHMARK_CAPTURE(BM_transform_line, t, DELETE_TRAILING);
BENCHMARK_CAPTURE(BM_transform_line, r, REDUCE_BLANKS);
BENCHMARK_CAPTURE(BM_transform_line, u, TO_UPPER);
BENCHMARK_CAPTURE(BM_transform_line, s, TO_LOWER);
BENCHMARK_CAPTURE(BM_transform_line, q, KEEP_QUOTED);
BENCHMARK_CAPTURE(BM_transform_line, lt, DELETE_LEADING | DELETE_TRAILING);
BENCHMARK_CAPTURE(BM_transform_line, dq, DELETE_ALL | KEEP_QUOTED);
BENCHMARK_CAPTURE(BM_transform_line, rq, REDUCE_BLANKS | KEEP_QUOTED);
BENCHMARK_CAPTURE(BM_transform_line, uq, TO_UPPER | KEEP_QUOTED);
BENCHMARK_CAPTURE(BM_transform_line, dltrus, kAll);
BENCHMARK_CAPTURE(BM_transform_line, dltrusq, kAll | KEEP_QUOTED);
BENCHMARK_CAPTURE(BM_transform_text, u, TO_UPPER);
BENCHMARK_CAPTURE(BM_transform_text, dq, DELETE_ALL | KEEP_QUOTED);

}  // namespace

BENCHMARK_MAIN();
