#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common_names.h"
#include "console.h"
#include "key_reader.h"

namespace mergeloom {

class Screen;

// The whole screen as scripted mode prints it: a line holding a single form feed, then the 25
// rows, each with its trailing blanks removed, as the code page's glyphs in UTF-8.
std::string screen_printout(const Screen& screen, const CodePage& code_page = default_code_page());

// Scripted mode: the keys are the bytes of an input descriptor (read in blocks), and the screen
// is printed to an output descriptor at every wait and at the end, each printout written whole
// at once so a caller can wait for it before sending the next key. The end of the input (or a
// read failure) gives Break; a non-blocking input or output with nothing to give or no room yet
// is waited for. The keys are the input's bytes as they are, whatever the code page, which draws
// the printouts.
class ScriptedConsole final : public Console {
 public:
  ScriptedConsole(const Screen& screen, int input_fd, int output_fd,
                  const CodePage& code_page = default_code_page());

  void wait_begins() override;
  Key read_key() override;
  void screen_changed() override {}
  void bell() override {}
  void program_ends() override;
  bool break_requested() override;

 private:
  // Reads the next block of input into the key reader. With `wait_briefly` (the rest of an
  // escape sequence may be on its way), gives up when nothing comes within a short time.
  void fill(bool wait_briefly);
  void print_screen();

  const Screen& screen_;
  const CodePage& page_;
  int input_fd_;
  int output_fd_;
  KeyReader keys_{true};
  std::vector<char> block_;
};

}  // namespace mergeloom
