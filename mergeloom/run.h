#pragma once

#include <cstddef>
#include <string>
#include <vector>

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
// `batch_bytes`: see convert_records. When the run did not complete, `hints` gets a line for each
// cause the screens could not tell (for standard error, once the console is given back).
int run_converter(Screen& screen, Console& console, Drives& drives,
                  std::size_t batch_bytes = kBatchBytes, std::vector<std::string>* hints = nullptr);

}  // namespace mergeloom
