// Prints mergeloom's table of options, for the test that holds the manual page, the completions
// and the README against it (tests/options_documented_test.sh):
//   mode NAME OPTION          the option that asks for the mode, or - for the dialog
//   option NAME SHORT VALUE MODES -
// with SHORT - for none, VALUE none or required, MODES the mode names joined by commas.
#include <iostream>
#include <string>

#include "options.h"

int main() {
  using mergeloom::mode_table;
  using mergeloom::option_table;
  for (const mergeloom::ModeRow& mode : mode_table()) {
    std::string opener = "-";
    for (const mergeloom::OptionRow& row : option_table()) {
      if (row.opens == mode.mode) opener = row.name;
    }
    std::cout << "mode " << mode.name << ' ' << opener << '\n';
  }
  for (const mergeloom::OptionRow& row : option_table()) {
    std::string modes;
    for (const mergeloom::ModeRow& mode : mode_table()) {
      if ((row.modes & mode.mode) == 0) continue;
      if (!modes.empty()) modes += ',';
      modes += mode.name;
    }
    std::cout << "option " << row.name << ' ' << (row.short_name.empty() ? "-" : row.short_name)
              << ' ' << (row.argument.empty() ? "none" : "required") << ' ' << modes << " -\n";
  }
  return std::cout.flush() ? 0 : 1;
}
