#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console.h"
#include "screen.h"

namespace mergeloom {

// A console for tests: keys come from a script, and the screen is recorded at every wait (as
// scripted mode prints it). When the script runs out, every read gives Break.
class FakeConsole final : public Console {
 public:
  explicit FakeConsole(const Screen& screen) : screen_(screen) {}

  // Queues typed text: every byte a character key, '\r' or '\n' an Enter.
  void type(std::string_view text) {
    for (unsigned char c : text) {
      if (c == '\r' || c == '\n') {
        keys_.push_back({Key::Kind::kEnter, 0});
      } else {
        keys_.push_back({Key::Kind::kCharacter, c});
      }
    }
  }
  void press(Key key) { keys_.push_back(key); }
  void press(Key::Kind kind) { keys_.push_back({kind, 0}); }
  // An outside request to end the program (a signal) that comes at the `check`-th time the run
  // asks for one (counted from 1), and stays; every key read after it gives Break.
  void request_break_at_check(std::uint64_t check) { break_at_check_ = check; }
  std::uint64_t break_checks() const { return break_checks_; }
  // The screen as it stood when the request came.
  const Screen& screen_at_break() const { return screen_at_break_; }

  // Runs `action` at the `occurrence`-th wait whose screen shows `text` (after the screen is
  // recorded, before the key is read): the test's hand on the disk while a dialog waits.
  void when_shown(std::string text, std::function<void()> action, int occurrence = 1) {
    triggers_.push_back({std::move(text), std::move(action), occurrence});
  }

  void wait_begins() override {
    waits_.push_back(screen_.to_string());
    for (Trigger& trigger : triggers_) {
      if (trigger.remaining > 0 && waits_.back().find(trigger.text) != std::string::npos &&
          --trigger.remaining == 0) {
        trigger.action();
      }
    }
  }
  bool break_requested() override {
    if (break_at_check_ == 0) return false;
    if (++break_checks_ == break_at_check_) screen_at_break_ = screen_;
    return break_checks_ >= break_at_check_;
  }
  Key read_key() override {
    if (break_requested() || keys_.empty()) return {Key::Kind::kBreak, 0};
    Key key = keys_.front();
    keys_.pop_front();
    return key;
  }
  void screen_changed() override { ++changes_; }
  void bell() override { ++bells_; }
  void program_ends() override {
    final_screen_ = screen_.to_string();
    ended_ = true;
  }

  // The screen at each wait, in order.
  const std::vector<std::string>& waits() const { return waits_; }
  const std::string& final_screen() const { return final_screen_; }
  bool ended() const { return ended_; }
  int bells() const { return bells_; }
  int changes() const { return changes_; }
  std::size_t keys_left() const { return keys_.size(); }

 private:
  struct Trigger {
    std::string text;
    std::function<void()> action;
    int remaining;
  };

  const Screen& screen_;
  std::deque<Key> keys_;
  std::vector<Trigger> triggers_;
  std::vector<std::string> waits_;
  std::string final_screen_;
  bool ended_ = false;
  int bells_ = 0;
  int changes_ = 0;
  std::uint64_t break_at_check_ = 0;  // none
  std::uint64_t break_checks_ = 0;
  Screen screen_at_break_;
};

}  // namespace mergeloom
