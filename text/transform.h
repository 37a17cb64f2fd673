#pragma once

#include <cstddef>
#include <cstdint>

#include "ascii.h"
#include "common_names.h"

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

// What a quote character c does to the quotation state while quotes are kept: it closes the
// quotation it opened, opens one when none is open, and is plain text inside the other kind.
inline void pair_quote(std::uint16_t& in_quote, std::uint8_t& quote_char, unsigned char c) {
  if (c == quote_char) {
    quote_char = kSpace;
    in_quote = 0;
  } else if (in_quote == 0) {
    in_quote = 1;
    quote_char = c;
  }
}

// Updates the quotation state for the character a pass is looking at; nonzero means the
// character is protected. The passes run the same steps on a copy of the state they keep in
// registers.
inline std::uint16_t track_quote(QuoteState& state, unsigned char c) {
  if ((c == kApostrophe || c == kDoubleQuote) && state.keep_quoted != 0) {
    pair_quote(state.in_quote, state.quote_char, c);
  }
  return state.in_quote;
}

// The passes d, l, t, r, u, s in this order, each over the whole result of the one before, over
// the first length bytes of line, in place; returns the new length. The text may hold zero bytes,
// which every pass takes as ordinary characters (file mode without host options cuts a line at
// its first one before); nothing is written after the result. u and s change
// the case of the ASCII letters, or under a code page's case map (cases) of every letter the map
// knows.
std::size_t transform_bytes(char* line, std::size_t length, InstructionSet set, LineEnd line_end,
                            const CaseMap* cases = nullptr);

// Whether every pass of the set alters or drops each byte on its own, whatever stands around it
// (d, u and s without quote protection; the line-end passes l, t and r never): the passes then
// give the same bytes over many lines at once as over each line, and never touch CR, LF or zero.
bool passes_are_byte_local(InstructionSet set);

}  // namespace text
