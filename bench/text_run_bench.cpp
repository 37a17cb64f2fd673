// text's whole run over an in-memory system: the file mode loop (read a file line,
// transform_bytes, write a file text) and the filter path, per instruction set, on 8 MiB of CR LF
// lines. Without disk or pipe in the way, this measures what the program itself costs per byte,
// line reading and writing included; compare with transform_bench for the passes alone.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <string>

#include "dos_text_corpus.h"
#include "exit_status.h"
#include "fake_memory_dos.h"
#include "program.h"

namespace {

constexpr std::size_t kInputBytes = 8 * 1024 * 1024;

const std::string& input() {
  static const std::string text = [] {
    std::string s;
    for (const std::string& line : bench::corpus_lines(kInputBytes, "\r\n")) s += line;
    return s;
  }();
  return text;
}

void run(benchmark::State& state, std::array<const char*, 3> tail, std::size_t words) {
  bench::MemoryDos dos(input());
  for (auto _ : state) {
    dos.rewind();
    const int status = text::run_text(dos, std::span<const char* const>(tail.data(), words));
    if (status != text::kExitSuccess) state.SkipWithError("text failed");
    benchmark::DoNotOptimize(dos.written());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input().size()));
}

void BM_file_mode(benchmark::State& state, const char* instructions) {
  run(state, {instructions, "IN.TXT", "OUT.TXT"}, 3);
}

void BM_filter_mode(benchmark::State& state, const char* instructions) {
  run(state, {instructions, nullptr, nullptr}, 1);
}

BENCHMARK_CAPTURE(BM_file_mode, q, "-q")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_file_mode, u, "-u")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_file_mode, d, "-d")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_file_mode, r, "-r")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_file_mode, lt, "-lt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_file_mode, dq, "-dq")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_filter_mode, fq, "-fq")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_filter_mode, fu, "-fu")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
