#pragma once

#include <string>
#include <vector>

namespace mergeloom {

// The notice shown in place of the screen while the terminal has fewer than 80 columns or 25
// rows: its words laid out in lines of at most `columns` characters (a word longer than a line
// is cut), as many lines as `rows` holds. No I/O.
std::vector<std::string> size_notice(int columns, int rows);

}  // namespace mergeloom
