#pragma once

#include <cstddef>
#include <cstdint>

namespace dostools_web {

// A file the user gave, as the JavaScript side holds it (a File of the page, or the bytes a
// script passed): its bytes are read only when the logic asks for them, so that a large data file
// never needs a second copy in the WebAssembly's memory.
struct InputSource {
  int id = -1;  // the JavaScript side's number of the file
  std::uint64_t size = 0;
};

// Reads up to `count` bytes of the input at `offset` into `into`; returns how many arrived
// (fewer only at its end, or none when the JavaScript side could not read it).
std::size_t read_input(const InputSource& input, std::uint64_t offset, void* into,
                       std::size_t count);

}  // namespace dostools_web
