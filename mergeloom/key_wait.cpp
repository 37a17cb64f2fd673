/*
 * Marks the start of a wait on the console before blocking for one key, and turns a Break into an
 * exception, so press_any_key clears the screen only after an ordinary key.
 */
#include "key_wait.h"

#include "console.h"
#include "dos_error.h"
#include "screen.h"

namespace mergeloom {

namespace {
constexpr int kPromptRow = 25;
constexpr char kPressAnyKey[] = "Press any key to continue . . .";
}  // namespace

Key wait_for_key(Console& console) {
  console.wait_begins();
  const Key key = console.read_key();
  if (key.kind == Key::Kind::kBreak) throw BreakRequested{};
  return key;
}

void press_any_key(Screen& screen, Console& console) {
  screen.locate(kPromptRow, 1);
  screen.print(kPressAnyKey);
  wait_for_key(console);
  screen.clear();
}

}  // namespace mergeloom
