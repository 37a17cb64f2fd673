#pragma once

#include <string_view>

namespace mergeloom {

// Writes every byte to `fd`, going on after a signal and waiting on a descriptor handed over
// non-blocking that has no room yet. Returns false when a write failed (the rest is not
// written). Async-signal-safe: write and poll only.
bool write_all(int fd, std::string_view bytes);

}  // namespace mergeloom
