#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common_names.h"
#include "screen.h"

namespace mergeloom {

// The bytes that clear the terminal and show `lines` (ASCII, each fitting the terminal's width)
// from its top-left corner, the cursor after the last one.
std::string ansi_notice(const std::vector<std::string>& lines);

// Turns the Screen into the bytes that draw it at the top-left of an ANSI terminal, as the glyphs
// of a code page (437 unless told otherwise) in UTF-8. It keeps a copy of what it drew last, so
// that an update writes only the cells that changed and then puts the terminal's cursor where the
// Screen's cursor is. No I/O.
class AnsiRenderer {
 public:
  explicit AnsiRenderer(const CodePage& code_page = default_code_page()) : page_(&code_page) {}

  // The bytes that bring the terminal from the last drawing to `screen`: only what changed, or
  // everything (the terminal cleared first) when `whole` or nothing was drawn yet. Empty when
  // nothing changed.
  std::string update(const Screen& screen, bool whole);

 private:
  using Cells = std::array<std::array<unsigned char, kScreenColumns>, kScreenRows>;

  void draw_whole(const Screen& screen, std::string& out);
  void draw_changes(const Screen& screen, std::string& out);

  const CodePage* page_;
  Cells drawn_{};
  bool drawn_once_ = false;
  int cursor_row_ = 0;
  int cursor_column_ = 0;
};

}  // namespace mergeloom
