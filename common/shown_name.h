#pragma once

#include <string>
#include <string_view>

namespace dostools {

// A name (a host path, an argument) as a message line shows it: each control byte (0 to 31, and
// 127) as a backslash and three octal digits, so that no name can move the cursor, send the
// terminal a command or split the line; every other byte as it is.
std::string shown_name(std::string_view name);

}  // namespace dostools
