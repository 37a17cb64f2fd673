// The typed-answer entry on arbitrary key sequences, begun anywhere on the screen: only a Break
// leaves it by an exception, the cursor never stands outside 25x80, the line it returns is what
// a plain model of the editing keys makes of the keys (at most 255 characters, the bell for
// every key past them), it is shown where it was typed, and after Enter the cursor is at
// column 1.
//
// Input: where the entry begins, whether a whole question is asked, then the keyboard's bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console.h"
#include "dos_error.h"
#include "fuzz_check.h"
#include "keys.h"
#include "line_input.h"
#include "screen.h"

namespace {

using mergeloom::Key;
using mergeloom::kScreenColumns;
using mergeloom::kScreenRows;
using mergeloom::kScrollingRows;
using Kind = Key::Kind;

void check_cursor(const mergeloom::Screen& screen) {
  FUZZ_CHECK(screen.row() >= 1 && screen.row() <= kScreenRows);
  FUZZ_CHECK(screen.column() >= 1 && screen.column() <= kScreenColumns);
}

// Keys from a list, the cursor checked at every read; Break when the list runs out.
class KeyList final : public mergeloom::Console {
 public:
  KeyList(const mergeloom::Screen& screen, std::vector<Key> keys)
      : screen_(screen), keys_(std::move(keys)) {}
  void wait_begins() override { check_cursor(screen_); }
  Key read_key() override {
    check_cursor(screen_);
    if (next_ == keys_.size()) return {Kind::kBreak, 0};
    return keys_[next_++];
  }
  void screen_changed() override {}
  void bell() override { ++bells; }
  void program_ends() override {}
  int bells = 0;

 private:
  const mergeloom::Screen& screen_;
  std::vector<Key> keys_;
  std::size_t next_ = 0;
};

std::vector<Key> keys_of(const std::string& bytes) {
  mergeloom::KeyDecoder decoder(true);
  std::vector<Key> keys;
  std::string_view rest = bytes;
  while (!rest.empty()) {
    std::size_t used = 0;
    if (auto key = decoder.decode(rest, false, used)) keys.push_back(*key);
    rest.remove_prefix(used);
  }
  return keys;
}

// The line editor as its keys are documented: overwriting at first, Insert toggles inserting.
struct ModelLine {
  std::string text;
  std::size_t cursor = 0;
  bool inserting = false;
  int bells = 0;
  std::size_t widest = 0;
  bool ended = false;  // Enter came

  void apply(const Key& key) {
    switch (key.kind) {
      case Kind::kCharacter:
        if (!inserting && cursor < text.size()) {
          text[cursor++] = static_cast<char>(key.ch);
        } else if (text.size() >= mergeloom::kMaxAnswerLength) {
          ++bells;
        } else {
          text.insert(cursor++, 1, static_cast<char>(key.ch));
        }
        break;
      case Kind::kBackspace:
        if (cursor > 0) text.erase(--cursor, 1);
        break;
      case Kind::kDelete:
        if (cursor < text.size()) text.erase(cursor, 1);
        break;
      case Kind::kLeft:
        if (cursor > 0) --cursor;
        break;
      case Kind::kRight:
        if (cursor < text.size()) ++cursor;
        break;
      case Kind::kHome:
        cursor = 0;
        break;
      case Kind::kEnd:
        cursor = text.size();
        break;
      case Kind::kEscape:
        text.clear();
        cursor = 0;
        break;
      case Kind::kInsert:
        inserting = !inserting;
        break;
      default:
        break;
    }
    widest = std::max(widest, text.size());
  }
  // Runs the keys up to Enter or Break; true for Enter.
  bool run(const std::vector<Key>& keys) {
    for (const Key& key : keys) {
      if (key.kind == Kind::kBreak) return false;
      if (key.kind == Kind::kEnter) return true;
      apply(key);
    }
    return false;
  }
};

void one_line(mergeloom::Screen& screen, const std::vector<Key>& keys) {
  const int start_row = screen.row();
  const int start_column = screen.column();
  KeyList console(screen, keys);
  ModelLine model;
  const bool entered = model.run(keys);
  try {
    const std::string line = mergeloom::read_line(screen, console);
    FUZZ_CHECK(entered);
    FUZZ_CHECK(line == model.text);
    FUZZ_CHECK(screen.column() == 1);
  } catch (const mergeloom::BreakRequested&) {
    FUZZ_CHECK(!entered);
  }
  check_cursor(screen);
  FUZZ_CHECK(console.bells == model.bells);
  // A line that never needed to scroll stands where it was typed, the rest of what it covered
  // blanked; after Enter the screen may have scrolled once, by the line end.
  const auto row_of = [&](std::size_t offset) {
    return start_row + static_cast<int>((start_column - 1 + offset) / kScreenColumns);
  };
  if (!entered || start_row == kScreenRows || row_of(model.widest) >= kScrollingRows) return;
  for (std::size_t i = 0; i < model.widest; ++i) {
    const int column = static_cast<int>((start_column - 1 + i) % kScreenColumns) + 1;
    const unsigned char shown = screen.cell(row_of(i), column);
    FUZZ_CHECK(shown == (i < model.text.size() ? static_cast<unsigned char>(model.text[i]) : ' '));
  }
}

void whole_question(mergeloom::Screen& screen, const std::string& question,
                    const std::vector<Key>& keys) {
  KeyList console(screen, keys);
  try {
    const std::string answer = mergeloom::ask(screen, console, question);
    FUZZ_CHECK(answer.size() <= mergeloom::kMaxAnswerLength);
    FUZZ_CHECK(screen.column() == 1);
  } catch (const mergeloom::BreakRequested&) {
  }
  check_cursor(screen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  mergeloom::Screen screen;
  screen.locate(input.ConsumeIntegralInRange(1, kScreenRows),
                input.ConsumeIntegralInRange(1, kScreenColumns));
  const bool ask = input.ConsumeBool();
  const std::string question = input.ConsumeRandomLengthString(100);
  const std::vector<Key> keys = keys_of(input.ConsumeRemainingBytesAsString());
  try {
    if (ask) {
      whole_question(screen, question, keys);
    } else {
      one_line(screen, keys);
    }
  } catch (const mergeloom::DosError&) {
    std::abort();  // a position off the screen
  }
  return 0;
}
