#pragma once

namespace mergeloom {

class Console;
class Drives;
class Screen;

// The whole run of the converter, from the title screen to the end of the program. Returns the
// exit status (0 whenever the program ends).
int run_converter(Screen& screen, Console& console, Drives& drives);

}  // namespace mergeloom
