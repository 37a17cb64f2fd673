#pragma once

#include <cstddef>
#include <cstdint>

namespace text {

// The instructions that the command line asks for, one flag each.
using InstructionSet = std::uint16_t;
inline constexpr InstructionSet DELETE_ALL = 0x01;
inline constexpr InstructionSet DELETE_LEADING = 0x02;
inline constexpr InstructionSet DELETE_TRAILING = 0x04;
inline constexpr InstructionSet REDUCE_BLANKS = 0x08;
inline constexpr InstructionSet KEEP_QUOTED = 0x10;
inline constexpr InstructionSet TO_UPPER = 0x20;
inline constexpr InstructionSet TO_LOWER = 0x40;

// Whether the last character of a line is its line end (file mode) or an ordinary character
// (filter mode, where lines arrive without their line end).
enum class LineEnd { not_kept, kept };

// The quotation state of one line.
struct QuoteState {
  std::uint16_t in_quote = 0;
  std::uint8_t quote_char = ' ';
  std::uint16_t keep_quoted = 0;
};

// 1 for space and tab, else 0.
int is_blank(unsigned char c);

// Updates the quotation state for the character a pass is looking at; nonzero means the
// character is protected.
std::uint16_t track_quote(QuoteState& state, unsigned char c);

// Alters the zero-terminated line in place: the passes d, l, t, r, u, s in this order, each over
// the whole result of the one before. Returns the line.
char* transform_line(char* line, InstructionSet set, LineEnd line_end = LineEnd::not_kept);

// The passes over the first length bytes of line (a text without zero bytes), in place; returns
// the new length. Nothing is written after the result.
std::size_t transform_span(char* line, std::size_t length, InstructionSet set, LineEnd line_end);

// Whether every pass of the set alters or drops each byte on its own, whatever stands around it
// (d, u and s without quote protection; the line-end passes l, t and r never): the passes then
// give the same bytes over many lines at once as over each line, and never touch CR, LF or zero.
bool passes_are_byte_local(InstructionSet set);

// The same on a line of known length (the text up to its first zero byte); returns the new
// length and leaves a zero byte after the result.
std::size_t transform_text(char* line, std::size_t length, InstructionSet set, LineEnd line_end);

}  // namespace text
