#include "usage_screen.h"

#include <span>
#include <string_view>

#include "instruction_letters.h"
#include "message_format.h"
#include "version.h"

namespace text {
namespace {

// The usage screen: each row's text with its line breaks, and whether its %s stands for the
// program's name.
struct UsageRow {
  std::string_view text;
  bool takes_name;
};
// Before the letters' lines:
constexpr UsageRow kUsageHead[] = {
    {"Alters the text within a file as specified in the command line.\n\n", false},
    {"USAGE: %s -args input output\n", true},
    {"  where 'args' are any combination of the following:\n", false},
};
// After them:
constexpr UsageRow kUsageTail[] = {
    {"Arguments may be entered in upper or lower case.\n", false},
    {"Unidentified arguments are ignored.  Instructions\n", false},
    {"are processed in the order listed above, except that 'q' \n", false},
    {"(quote) affects all other instructions.  At least one \n", false},
    {"argument (in addition to 'f') must always be entered.\n", false},
};
constexpr std::string_view kUsageTitle = "%s, version %s, a DOS text filter.\n";

template <class Put>
void put_usage_rows(Put put, std::span<const UsageRow> rows) {
  for (const UsageRow& row : rows) {
    if (row.takes_name) {
      put_formatted(put, row.text, {kProgramName});
    } else {
      put(row.text);
    }
  }
}

// The usage screen's 17 writes, each handed to put: the title, the rows before the letters, a
// line for each letter, the rows after them.
template <class Put>
void put_usage(Put put) {
  put_formatted(put, kUsageTitle, {kProgramName, kVersion});
  put_usage_rows(put, kUsageHead);
  for (const InstructionLetter& letter : kInstructionLetters) {
    if (!letter.usage.empty()) put_formatted(put, letter.usage, {kProgramName});
  }
  put_usage_rows(put, kUsageTail);
}

}  // namespace

void print_usage(TextWriter& standard_error) {
  put_usage([&](std::string_view piece) { standard_error.put(piece.data(), piece.size()); });
}

std::string usage_text() {
  std::string text;
  put_usage([&](std::string_view piece) { text += piece; });
  return text;
}

}  // namespace text
