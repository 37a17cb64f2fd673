#pragma once

#include "keys.h"

namespace mergeloom {

class Screen;
class Console;

// Row 25, column 1: "Press any key to continue . . ." with no line end, one key, then a cleared
// screen. A Break key throws BreakRequested.
void press_any_key(Screen& screen, Console& console);

// One keystroke without echo after the screen is shown. A Break key throws BreakRequested.
Key wait_for_key(Console& console);

}  // namespace mergeloom
