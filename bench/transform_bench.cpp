// transform_bytes, one benchmark per pass and for the common mixes of passes, over lines like
// those of a DOS text file in file mode (each line still ends with its LF). Every iteration
// copies each line into a 512-byte line buffer and transforms it there; the "copy only"
// benchmark measures the copying alone, to be subtracted when reading the others.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "common_names.h"
#include "dos_text_corpus.h"
#include "transform.h"

namespace {

constexpr std::size_t kLineBuffer = 512;
constexpr std::size_t kCorpusBytes = 256 * 1024;

const std::vector<std::string>& corpus() {
  static const std::vector<std::string> lines = bench::corpus_lines(kCorpusBytes, "\n");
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

void BM_transform_bytes(benchmark::State& state, text::InstructionSet set) {
  std::array<char, kLineBuffer> buffer{};
  for (auto _ : state) {
    for (const auto& l : corpus()) {
      std::memcpy(buffer.data(), l.c_str(), l.size() + 1);
      benchmark::DoNotOptimize(
          text::transform_bytes(buffer.data(), l.size(), set, text::LineEnd::kept));
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus_bytes()));
}

// u and s by a code page's case map.
void BM_transform_bytes_by_page(benchmark::State& state, text::InstructionSet set) {
  const text::CaseMap& cases = text::find_code_page(850)->cases();
  std::array<char, kLineBuffer> buffer{};
  for (auto _ : state) {
    for (const auto& l : corpus()) {
      std::memcpy(buffer.data(), l.c_str(), l.size() + 1);
      benchmark::DoNotOptimize(
          text::transform_bytes(buffer.data(), l.size(), set, text::LineEnd::kept, &cases));
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus_bytes()));
}

using namespace text;
constexpr InstructionSet kAll =
    DELETE_ALL | DELETE_LEADING | DELETE_TRAILING | REDUCE_BLANKS | TO_UPPER | TO_LOWER;

BENCHMARK_CAPTURE(BM_transform_bytes, d, DELETE_ALL);
BENCHMARK_CAPTURE(BM_transform_bytes, l, DELETE_LEADING);
BENCHMARK_CAPTURE(BM_transform_bytes, t, DELETE_TRAILING);
BENCHMARK_CAPTURE(BM_transform_bytes, r, REDUCE_BLANKS);
BENCHMARK_CAPTURE(BM_transform_bytes, u, TO_UPPER);
BENCHMARK_CAPTURE(BM_transform_bytes, s, TO_LOWER);
BENCHMARK_CAPTURE(BM_transform_bytes, q, KEEP_QUOTED);
BENCHMARK_CAPTURE(BM_transform_bytes, lt, DELETE_LEADING | DELETE_TRAILING);
BENCHMARK_CAPTURE(BM_transform_bytes, dq, DELETE_ALL | KEEP_QUOTED);
BENCHMARK_CAPTURE(BM_transform_bytes, rq, REDUCE_BLANKS | KEEP_QUOTED);
BENCHMARK_CAPTURE(BM_transform_bytes, uq, TO_UPPER | KEEP_QUOTED);
BENCHMARK_CAPTURE(BM_transform_bytes, dltrus, kAll);
BENCHMARK_CAPTURE(BM_transform_bytes, dltrusq, kAll | KEEP_QUOTED);
BENCHMARK_CAPTURE(BM_transform_bytes_by_page, u, TO_UPPER);
BENCHMARK_CAPTURE(BM_transform_bytes_by_page, uq, TO_UPPER | KEEP_QUOTED);

}  // namespace

BENCHMARK_MAIN();
