#pragma once

#include <cstddef>

#include "convert.h"

namespace mergeloom {

// The longest database name: a DOS file name.
inline constexpr std::size_t kMaxNameLength = 8;

class Console;
class Drives;
class Screen;

// The whole run of the converter, from the title screen to the end of the program. Returns the
// exit status: completed after the completion report, failed when the error handler ends the
// program (the general error report, the field overflow), break after Ctrl-Break.
// `batch_bytes`: see convert_records.
int run_converter(Screen& screen, Console& console, Drives& drives,
                  std::size_t batch_bytes = kBatchBytes);

}  // namespace mergeloom
