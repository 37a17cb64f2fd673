#pragma once

#include <memory>

#include "dos.h"

namespace text {

// The real system: POSIX files, the standard handles 0, 1 and 2, and the host's devices.
std::unique_ptr<Dos> make_posix_dos();

// Opens the null device on each of the standard handles 0, 1 and 2 that is closed, so that no
// file the program opens later lands on one of them. Called first, before anything is opened.
void open_closed_standard_handles();

// A write past the file-size limit (ulimit -f) then fails with its cause, as a full disk does,
// instead of ending the program without a word.
void ignore_file_size_signal();

}  // namespace text
