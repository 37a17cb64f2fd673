// The in-memory conversion that dostools.mjs runs, natively: the same batch run over the same
// in-memory directory (web/memory_storage), the files read from memory. For bench/web_bench.mjs,
// which times dostools.mjs on the same files.
//   web_convert_native ROUNDS FILE... -- WORD...
// Prints the median milliseconds of a round and the bytes written.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "batch.h"
#include "input_source.h"
#include "memory_storage.h"
#include "options.h"

namespace {

std::vector<std::string> inputs;  // the bytes of each file, by source number

}  // namespace

namespace dostools_web {

std::size_t read_input(const InputSource& input, std::uint64_t offset, void* into,
                       std::size_t count) {
  const std::string& bytes = inputs[static_cast<std::size_t>(input.id)];
  if (offset >= bytes.size()) return 0;
  const std::size_t got = std::min<std::size_t>(count, bytes.size() - offset);
  std::memcpy(into, bytes.data() + offset, got);
  return got;
}

}  // namespace dostools_web

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: web_convert_native ROUNDS FILE... -- WORD...\n";
    return 2;
  }
  const int rounds = std::stoi(argv[1]);
  std::vector<std::string> names;
  int i = 2;
  for (; i < argc && std::string_view(argv[i]) != "--"; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    inputs.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    const std::string path = argv[i];
    names.push_back(path.substr(path.rfind('/') + 1));
  }
  const std::vector<std::string_view> words(argv + i + 1, argv + argc);
  const mergeloom::Options options = mergeloom::parse_options(words);
  std::vector<double> times;
  std::uint64_t written = 0;
  for (int round = 0; round <= rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    dostools_web::MemoryStorage storage;
    for (std::size_t k = 0; k < names.size(); ++k) {
      storage.add_input(names[k], {static_cast<int>(k), inputs[k].size()});
    }
    std::ostringstream out;
    std::ostringstream err;
    mergeloom::run_batch(storage, storage, options.batch, out, err);
    written = 0;
    for (const auto& output : storage.written()) written += output.bytes->size();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (round > 0) times.push_back(took.count());  // the first round warms up
  }
  std::sort(times.begin(), times.end());
  std::cout << times[times.size() / 2] << " " << written << "\n";
}
