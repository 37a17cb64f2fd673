#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mergeloom {

class Console;
class Screen;

inline constexpr std::size_t kMaxAnswerLength = 255;

// A typed answer: writes the question (when not empty) and "? ", reads one edited line and takes
// the answer out of it. A line with more than blanks after the answer writes "?Redo from start"
// and asks again (the question, then "? "). After Enter the cursor is at column 1 of the next
// row. A Break key throws BreakRequested.
std::string ask(Screen& screen, Console& console, std::string_view question);

// One line typed at the cursor with the line editor, up to Enter (the cursor then at column 1 of
// the row after the line). A Break key throws BreakRequested.
std::string read_line(Screen& screen, Console& console);

// The answer held by a typed line, or nothing when more than blanks follows it.
std::optional<std::string> parse_answer(std::string_view line);

}  // namespace mergeloom
