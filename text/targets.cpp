/*
 * Sorts a name by peeling off a drive prefix and one closing colon, then searching a table of
 * device names.
 */
#include "targets.h"

#include "ascii.h"

namespace text {
namespace {

struct DeviceName {
  std::string_view name;
  Target target;
};
constexpr DeviceName kDeviceNames[] = {
    {"CON", Target::con},      {"AUX", Target::auxiliary}, {"COM1", Target::auxiliary},
    {"LPT1", Target::printer}, {"PRN", Target::printer},   {"NUL", Target::nul},
};

bool is_drive_letter(char c) {
  return is_upper_case(upper_case(c));
}

}  // namespace

NameTarget classify_name(std::string_view name) {
  if (name.empty()) return {Target::console, {}};
  std::string_view rest = name;
  // The prefix must be a letter, so 1:nul stays whole and is a file.
  if (rest.size() >= 2 && is_drive_letter(rest[0]) && rest[1] == ':') rest.remove_prefix(2);
  std::string_view device = rest;
  if (!device.empty() && device.back() == ':') device.remove_suffix(1);
  for (const DeviceName& known : kDeviceNames) {
    if (equals_ignoring_case(device, known.name)) return {known.target, {}};
  }
  // The closing colon was dropped just for the comparison, so a file's path keeps it.
  return {Target::file, rest};
}

}  // namespace text
