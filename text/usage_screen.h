#pragma once

#include <string>

#include "text_writer.h"

namespace text {

// The usage screen, in its 17 writes.
void print_usage(TextWriter& standard_error);
// The same screen as one text with LF line ends.
std::string usage_text();

}  // namespace text
