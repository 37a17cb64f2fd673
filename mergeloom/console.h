#pragma once

#include "keys.h"

namespace mergeloom {

class Screen;

// The keyboard and the display as the converter's logic sees them. A console shows one Screen
// (given when it is made); terminal mode draws it with ANSI sequences, scripted mode prints it
// to standard output at every wait.
class Console {
 public:
  virtual ~Console() = default;

  // A key wait or a typed answer begins: scripted mode prints the whole screen and flushes;
  // terminal mode draws what changed.
  virtual void wait_begins() = 0;
  // Reads one keystroke without echo (terminal mode draws pending changes first). Ctrl-C and the
  // end of the input give Key::Kind::kBreak.
  virtual Key read_key() = 0;
  // Long output is in progress (the echo of a conversion): terminal mode may redraw, at most
  // every few milliseconds; scripted mode does nothing.
  virtual void screen_changed() = 0;
  // A typed answer is full: sound the bell.
  virtual void bell() = 0;
  // The program ends: the last printout (scripted) or the last draw (terminal).
  virtual void program_ends() = 0;
  // Whether the program was asked from outside to end (an interrupt, a hangup or a termination
  // sent to it): the run then ends as after Ctrl-Break, at its next step, and a key wait gives
  // Break.
  virtual bool break_requested() { return false; }
};

}  // namespace mergeloom
