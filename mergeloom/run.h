#pragma once

#include <cstddef>

namespace mergeloom {

// The longest database name: a DOS file name.
inline constexpr std::size_t kMaxNameLength = 8;

class Console;
class Drives;
class Screen;

// The whole run of the converter, from the title screen to the end of the program. Returns the
// exit status: completed after the completion report, failed when the error handler ends the
// program (the general error report, the field overflow), break after Ctrl-Break.
int run_converter(Screen& screen, Console& console, Drives& drives);

}  // namespace mergeloom
