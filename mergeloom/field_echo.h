#pragma once

#include <string_view>

#include "console.h"
#include "convert.h"
#include "screen.h"

namespace mergeloom {

// The dialog's report of a conversion: every field echoed on the screen, each on a line of its
// own (every byte one cell; only the screen's own wrap moves the cursor within the field), the
// console told that long output is in progress.
class FieldEcho final : public FieldReport {
 public:
  FieldEcho(Screen& screen, Console& console) : screen_(screen), console_(console) {}

  void field(std::string_view value) override {
    screen_.put_line(value);
    console_.screen_changed();
  }
  // The screen as it stood where a batch began, shown again after its write failed.
  void mark() override { at_mark_ = screen_; }
  void back_to_mark() override { screen_.restore(at_mark_); }

 private:
  Screen& screen_;
  Console& console_;
  Screen at_mark_;
};

}  // namespace mergeloom
