#pragma once

#include <string_view>

#include "dos.h"

namespace text {

// What a stream's name stands for.
enum class Target { console, con, auxiliary, printer, nul, file };

struct NameTarget {
  Target target = Target::file;
  std::string_view path;  // the host path of a file: the name without its drive letter
};

// The empty name is the console; CON, AUX, COM1, LPT1, PRN and NUL (any case, an optional drive
// letter and colon before, an optional colon after) are devices; anything else is a file.
NameTarget classify_name(std::string_view name);

// What each target does when it is read and written.

// A disk file is read in blocks and CR LF reads as LF; written, an LF after a CR goes out alone.
constexpr bool is_disk(Target target) {
  return target == Target::file;
}
// The console and the auxiliary port give a line per read, Enter (CR) as LF.
constexpr bool reads_device(Target target) {
  return target == Target::console || target == Target::con || target == Target::auxiliary;
}
// The keyboard echoes what is typed; the auxiliary port answers a CR with an LF instead.
constexpr bool echoes_input(Target target) {
  return target != Target::auxiliary;
}
// NUL takes everything written and keeps nothing.
constexpr bool discards_output(Target target) {
  return target == Target::nul;
}
// The streams that opened a handle of their own, which their close releases; the console's are
// the standard handles, and the printer is opened only for writing.
constexpr bool owns_handle(Target target, Access access) {
  return target == Target::file || target == Target::auxiliary ||
         (target == Target::printer && access != Access::read);
}

}  // namespace text
