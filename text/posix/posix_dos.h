#pragma once

#include <memory>

#include "dos.h"

namespace text {

// The real system: POSIX files, the standard handles 0, 1 and 2, and the host's devices.
std::unique_ptr<Dos> make_posix_dos();

// A write past the file-size limit (ulimit -f) then fails with its cause, as a full disk does,
// instead of ending the program without a word.
void ignore_file_size_signal();

}  // namespace text
