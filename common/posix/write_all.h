#pragma once

#include <cstddef>
#include <string_view>

namespace dostools::host {

// How much of a write went through: every byte, or those before a failure (`error`, an errno
// value) or before a write that took none without a failure (`error` 0).
struct Written {
  std::size_t count = 0;
  int error = 0;
  bool whole(std::size_t size) const { return count == size; }
};

// Writes every byte to `fd`, going on after a signal and waiting on a descriptor handed over
// non-blocking that has no room yet; stops at the first failure. Async-signal-safe: write and
// poll only.
Written write_all(int fd, const char* bytes, std::size_t size);
inline Written write_all(int fd, std::string_view bytes) {
  return write_all(fd, bytes.data(), bytes.size());
}

}  // namespace dostools::host
