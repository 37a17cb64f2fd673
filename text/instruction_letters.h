#pragma once

#include <cstddef>
#include <string_view>

#include "transform.h"

namespace text {

// One letter of the instruction word (the first word, after its dash, in either case) and what
// it asks for: a pass of the conversion, filter mode, or the usage screen.
struct InstructionLetter {
  enum class Asks { kPass, kFilter, kUsage };
  char letter;  // upper case
  Asks asks;
  InstructionSet pass;     // with kPass
  std::string_view usage;  // its line of the usage screen ("%s" the program's name), or none
};

// The letters, in the order the usage screen lists them; any other letter is ignored.
inline constexpr InstructionLetter kInstructionLetters[] = {
    {'F', InstructionLetter::Asks::kFilter, 0, "    f - %s acts as a filter\n"},
    {'D', InstructionLetter::Asks::kPass, DELETE_ALL, "    d - delete all white space \n"},
    {'L', InstructionLetter::Asks::kPass, DELETE_LEADING,
     "    l - delete all leading white space on each line\n"},
    {'T', InstructionLetter::Asks::kPass, DELETE_TRAILING,
     "    t - delete all trailing white space on each line\n"},
    {'R', InstructionLetter::Asks::kPass, REDUCE_BLANKS,
     "    r - reduce all white space to a single blank space\n"},
    {'U', InstructionLetter::Asks::kPass, TO_UPPER, "    u - convert to upper case\n"},
    {'S', InstructionLetter::Asks::kPass, TO_LOWER, "    s - convert to lower case\n"},
    // The last line of the list, and the blank line after it.
    {'Q', InstructionLetter::Asks::kPass, KEEP_QUOTED,
     "    q - do not alter text within single or double quotes\n\n"},
    {'?', InstructionLetter::Asks::kUsage, 0, ""},
};

// What the letters of an instruction word ask for.
struct Instructions {
  InstructionSet set = 0;
  bool filter = false;
  std::size_t usage_screens = 0;  // one for each '?'
};

// Reads the letters (the instruction word without its dash).
Instructions read_instruction_letters(std::string_view letters);

}  // namespace text
