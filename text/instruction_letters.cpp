/*
 * Turns instruction letters into passes, a filter flag and a usage count by looking each one up,
 * in upper case, in kInstructionLetters; unknown letters match nothing.
 */
#include "instruction_letters.h"

#include "ascii.h"

namespace text {

Instructions read_instruction_letters(std::string_view letters) {
  Instructions instructions;
  for (const char c : letters) {
    const char letter = upper_case(c);
    for (const InstructionLetter& known : kInstructionLetters) {
      if (known.letter != letter) continue;
      switch (known.asks) {
        case InstructionLetter::Asks::kPass:
          // Repeats are harmless: "tt" sets the same bits as "t".
          instructions.set |= known.pass;
          break;
        case InstructionLetter::Asks::kFilter:
          instructions.filter = true;
          break;
        case InstructionLetter::Asks::kUsage:
          ++instructions.usage_screens;
          break;
      }
    }
  }
  return instructions;
}

}  // namespace text
