#pragma once

#include "text_reader.h"
#include "text_writer.h"
#include "transform.h"

namespace text {

// How file mode takes its text: always line by line, or in runs of plain lines where the passes
// are byte-local and the input allows it (the bytes written are the same either way).
enum class Runs { never, where_plain };

// What a zero byte in a line is: the end of the line's text, whose rest (its line end included)
// is not written, as the DOS command line's file mode has it; or, in the host's modes, an
// ordinary character.
enum class ZeroByte { ends_text, ordinary };

// The loop of file mode: reads the input's lines, alters each with the passes of set where it
// lies in the input's buffer and writes it as file text, until the input ends.
void transform_file_lines(TextReader& input, TextWriter& output, InstructionSet set, Runs runs,
                          const CaseMap* cases = nullptr, ZeroByte zero = ZeroByte::ends_text);

}  // namespace text
