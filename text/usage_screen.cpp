#include "usage_screen.h"

#include <string_view>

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
constexpr UsageRow kUsageRows[] = {
    {"Alters the text within a file as specified in the command line.\n\n", false},
    {"USAGE: %s -args input output\n", true},
    {"  where 'args' are any combination of the following:\n", false},
    {"    f - %s acts as a filter\n", true},
    {"    d - delete all white space \n", false},
    {"    l - delete all leading white space on each line\n", false},
    {"    t - delete all trailing white space on each line\n", false},
    {"    r - reduce all white space to a single blank space\n", false},
    {"    u - convert to upper case\n", false},
    {"    s - convert to lower case\n", false},
    {"    q - do not alter text within single or double quotes\n\n", false},
    {"Arguments may be entered in upper or lower case.\n", false},
    {"Unidentified arguments are ignored.  Instructions\n", false},
    {"are processed in the order listed above, except that 'q' \n", false},
    {"(quote) affects all other instructions.  At least one \n", false},
    {"argument (in addition to 'f') must always be entered.\n", false},
};
constexpr std::string_view kUsageTitle = "%s, version %s, a DOS text filter.\n";

// The usage screen's 17 writes, each handed to put.
template <class Put>
void put_usage(Put put) {
  put_formatted(put, kUsageTitle, {kProgramName, kVersion});
  for (const UsageRow& row : kUsageRows) {
    if (row.takes_name) {
      put_formatted(put, row.text, {kProgramName});
    } else {
      put(row.text);
    }
  }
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
