/*
 * Reduces each side to a handle or a path and leaves the comparison itself to Dos. A side with
 * neither, such as NUL or a printer, ends the question with false before Dos is asked.
 */
#include "same_file.h"

namespace text {
namespace {

// The handle through which a stream reaches a file that may lie on disk, or none.
Handle file_handle(const TextStream& stream) {
  switch (stream.target()) {
    case Target::console:
    case Target::con:
    case Target::file:
      return stream.handle();
    default:
      return kNoHandle;
  }
}

}  // namespace

bool is_one_file(Dos& dos, const TextStream& input, const TextStream& output) {
  const Handle reading = file_handle(input);
  const Handle writing = file_handle(output);
  return reading != kNoHandle && writing != kNoHandle && dos.are_same_file(reading, writing);
}

bool is_one_file(Dos& dos, const TextStream& input, std::string_view output_name) {
  const Handle reading = file_handle(input);
  if (reading == kNoHandle) return false;
  const NameTarget named = classify_name(output_name);
  switch (named.target) {
    case Target::file:
      return dos.is_same_file(reading, named.path);
    case Target::console:
    case Target::con:
      // Opening an empty name or CON for writing opens no file but uses standard output, so that
      // handle is what the input is compared with.
      return dos.are_same_file(reading, kStandardOutput);
    default:
      return false;
  }
}

}  // namespace text
