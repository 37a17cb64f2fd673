#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "ansi_renderer.h"
#include "console.h"
#include "key_reader.h"
#include "keys.h"

namespace mergeloom {

class Screen;

// How the terminal's keyboard sends characters, by the locale (the first of LC_ALL, LC_CTYPE and
// LANG that is set and not empty): UTF-8 when the locale's character set is UTF-8, otherwise
// code page bytes as they are.
KeyboardEncoding keyboard_encoding_of(const char* lc_all, const char* lc_ctype, const char* lang);
KeyboardEncoding keyboard_encoding_of_locale();

// Terminal mode: raw keys from standard input, the Screen drawn on standard output by what
// changed. Made once per program: it takes the terminal over (raw mode, signal handlers) and
// gives it back as it found it when the program ends, on every way out (a normal end, an
// exception, a fatal signal). A stop (SIGTSTP) gives the terminal back; when the program goes
// on (continued, or not stopped at all) it takes it again and draws the whole screen; so does a
// change of the terminal's size. While the terminal has fewer than 80 columns or 25 rows, a
// notice that fits it stands in place of the screen: keys typed then wait for the screen (but
// Ctrl-C is Break at once), and once the terminal is large enough the whole screen is drawn. At
// the end the terminal is cleared from the cursor down, below the last screen.
class TerminalConsole final : public Console {
 public:
  // Keys from `input_fd`, the drawing to `output_fd`: both the same terminal. The screen is
  // drawn, and a UTF-8 keyboard's characters are read, by `code_page`.
  explicit TerminalConsole(const Screen& screen, int input_fd = STDIN_FILENO,
                           int output_fd = STDOUT_FILENO,
                           KeyboardEncoding keyboard = keyboard_encoding_of_locale(),
                           const CodePage& code_page = default_code_page());
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void wait_begins() override;
  Key read_key() override;
  void screen_changed() override;
  void bell() override;
  void program_ends() override;
  bool break_requested() override;

 private:
  void draw(bool whole);
  void measure();
  void draw_pending();
  void handle_signals();
  enum class Fill { kGot, kNothingInTime, kEnded };
  // Waits up to `timeout_ms` for input and hands what came to the key reader (kGot also when a
  // signal cut the wait short); kEnded when the input ended or failed.
  Fill fill(int timeout_ms);

  const Screen& screen_;
  AnsiRenderer renderer_;
  KeyReader keys_;
  std::uint64_t drawn_generation_ = 0;
  bool drawn_once_ = false;
  std::chrono::steady_clock::time_point last_draw_{};
  int changes_unclocked_ = 0;  // changes since the clock was last looked at
  int columns_ = 0;
  int rows_ = 0;
  bool too_small_ = false;     // fewer than 80 columns or 25 rows: the notice, not the screen
  bool notice_shown_ = false;  // what the terminal shows is the notice
};

}  // namespace mergeloom
