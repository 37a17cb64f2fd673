/*
 * Runs file mode's loop, taking a whole run of plain lines where it can and a single line
 * otherwise.
 */
#include "file_lines.h"

#include <cstring>

namespace text {
namespace {

// The text of a line: up to its first zero byte.
std::size_t text_length(const char* line, std::size_t size) {
  const void* zero = std::memchr(line, '\0', size);
  return zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - line) : size;
}

}  // namespace

void transform_file_lines(TextReader& input, TextWriter& output, InstructionSet set, Runs runs,
                          const CaseMap* cases, ZeroByte zero) {
  const bool in_runs = runs == Runs::where_plain && passes_are_byte_local(set);
  std::size_t size = 0;
  for (;;) {
    if (in_runs) {
      // Null ends only this attempt: the code below takes one line, then the next round asks for a
      // run again.
      if (char* run = input.next_plain_run(size)) {
        output.put_plain_run(run, transform_bytes(run, size, set, LineEnd::kept, cases));
        continue;
      }
    }
    char* text = input.read_file_line(size);
    if (text == nullptr) return;
    // For "ab", a zero byte, "cd", CR LF, size drops from 7 to 2.
    if (zero == ZeroByte::ends_text && input.may_hold_zero()) size = text_length(text, size);
    output.put_file_line(text, transform_bytes(text, size, set, LineEnd::kept, cases));
  }
}

}  // namespace text
