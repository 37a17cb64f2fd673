// Prints text's table of host options, for the test that holds the manual page, the completions
// and the README against it (tests/options_documented_test.sh):
//   mode NAME OPTION          the option that asks for the mode, or - for the DOS command line
//   option NAME SHORT VALUE MODES NEEDS
// with SHORT - for none, VALUE none, required or optional (only after '='), MODES the mode names
// joined by commas, NEEDS the option it goes with or -.
#include <iostream>
#include <string>
#include <string_view>

#include "host_settings.h"

namespace {

struct Mode {
  unsigned bit;
  std::string_view name;
};
constexpr Mode kModes[] = {{text::kDosCommandLine, "dos"}, {text::kInPlaceMode, "in-place"}};

std::string_view value_of(text::HostOptionRow::Value value) {
  switch (value) {
    case text::HostOptionRow::Value::kRequired:
      return "required";
    case text::HostOptionRow::Value::kOptional:
      return "optional";
    case text::HostOptionRow::Value::kNone:
      break;
  }
  return "none";
}

}  // namespace

int main() {
  for (const Mode& mode : kModes) {
    std::string_view opener = "-";
    for (const text::HostOptionRow& row : text::host_option_table()) {
      if (row.opens == mode.bit) opener = row.name;
    }
    std::cout << "mode " << mode.name << ' ' << opener << '\n';
  }
  for (const text::HostOptionRow& row : text::host_option_table()) {
    std::string modes;
    for (const Mode& mode : kModes) {
      if ((row.modes & mode.bit) == 0) continue;
      if (!modes.empty()) modes += ',';
      modes += mode.name;
    }
    std::cout << "option " << row.name << ' ' << (row.short_name.empty() ? "-" : row.short_name)
              << ' ' << value_of(row.value) << ' ' << modes << ' '
              << (row.needs.empty() ? "-" : row.needs) << '\n';
  }
  return std::cout.flush() ? 0 : 1;
}
