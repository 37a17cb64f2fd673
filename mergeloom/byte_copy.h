#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mergeloom {

// Copies `count` bytes. A speed trick: the short runs of an echoed field or a field line go
// without a call to memcpy:
// two copies of a fixed size that may overlap cover every length up to twice their size.
inline void copy_bytes(unsigned char* to, const char* from, std::size_t count) {
  const auto two_of = [&](auto word) {
    constexpr std::size_t kSize = sizeof word;
    decltype(word) last;
    std::memcpy(&word, from, kSize);
    std::memcpy(&last, from + count - kSize, kSize);
    std::memcpy(to, &word, kSize);
    std::memcpy(to + count - kSize, &last, kSize);
  };
  if (count >= 16) {
    if (count > 32) {
      std::memcpy(to, from, count);
      return;
    }
    struct Sixteen {
      std::uint64_t low, high;
    };
    two_of(Sixteen{});
  } else if (count >= 8) {
    two_of(std::uint64_t{});
  } else if (count >= 4) {
    two_of(std::uint32_t{});
  } else if (count > 0) {
    to[0] = static_cast<unsigned char>(from[0]);
    to[count / 2] = static_cast<unsigned char>(from[count / 2]);
    to[count - 1] = static_cast<unsigned char>(from[count - 1]);
  }
}

}  // namespace mergeloom
