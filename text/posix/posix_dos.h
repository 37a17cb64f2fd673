#pragma once

#include <memory>

#include "dos.h"

namespace text {

// The real system: POSIX files, the standard handles 0, 1 and 2, and the host's devices.
std::unique_ptr<Dos> make_posix_dos();

}  // namespace text
