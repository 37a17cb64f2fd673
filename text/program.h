#pragma once

#include <span>

#include "dos.h"

namespace text {

// The whole run: the tail's words (the program's own name not included) to the exit status.
int run_text(Dos& dos, std::span<const char* const> tail);

}  // namespace text
