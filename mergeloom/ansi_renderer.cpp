/*
 * Turns a character screen into terminal escape sequences, sending only what changed where it can.
 * An update either redraws everything or compares each row with drawn_, the cells as last sent,
 * and then places the cursor. Both paths must leave drawn_ equal to the screen, since the next
 * comparison relies on it. Each returned string builds on the ones before, so they must reach the
 * terminal in order.
 */
#include "ansi_renderer.h"

#include <string_view>

namespace mergeloom {

namespace {

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kClearTerminal = "\x1b[0m\x1b[H\x1b[2J";

void move_to(int row, int column, std::string& out) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(column);
  out += 'H';
}

// Cells `first` to `last` (counted from 1) of a screen row, drawn from the terminal's cursor.
void append_cells(const Screen& screen, const CodePage& page, int row, int first, int last,
                  std::string& out) {
  for (int column = first; column <= last; ++column) {
    out += page.glyph(screen.cell(row, column));
  }
}

}  // namespace

// Leaves any renderer's drawn_ untouched, so the next update after a notice must be a whole one to
// replace it.
std::string ansi_notice(const std::vector<std::string>& lines) {
  std::string out(kClearTerminal);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    move_to(static_cast<int>(i) + 1, 1, out);
    out += lines[i];
  }
  out += kShowCursor;
  return out;
}

std::string AnsiRenderer::update(const Screen& screen, bool whole) {
  std::string out;
  if (whole || !drawn_once_) {
    draw_whole(screen, out);
  } else {
    draw_changes(screen, out);
  }
  const bool cursor_moved = screen.row() != cursor_row_ || screen.column() != cursor_column_;
  // An empty result means the terminal already shows this screen and cursor position.
  if (out.empty() && !cursor_moved) return out;
  cursor_row_ = screen.row();
  cursor_column_ = screen.column();
  move_to(cursor_row_, cursor_column_, out);
  out += kShowCursor;
  return std::string(kHideCursor) + out;
}

void AnsiRenderer::draw_whole(const Screen& screen, std::string& out) {
  out += kClearTerminal;
  for (int row = 1; row <= kScreenRows; ++row) {
    // Trailing spaces are skipped because the clear already blanked them; a blank row ends with
    // last at 0.
    int last = kScreenColumns;
    while (last >= 1 && screen.cell(row, last) == ' ') --last;
    if (last >= 1) {
      move_to(row, 1, out);
      append_cells(screen, *page_, row, 1, last, out);
    }
    for (int column = 1; column <= kScreenColumns; ++column) {
      drawn_[row - 1][column - 1] = screen.cell(row, column);
    }
  }
  drawn_once_ = true;
}

void AnsiRenderer::draw_changes(const Screen& screen, std::string& out) {
  for (int row = 1; row <= kScreenRows; ++row) {
    auto& drawn = drawn_[row - 1];
    // Zero means no change, as columns count from 1. Changes at columns 3 and 10 resend 3 to 10
    // after a single cursor move.
    int first = 0;
    int last = 0;
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (screen.cell(row, column) == drawn[column - 1]) continue;
      if (first == 0) first = column;
      last = column;
    }
    if (first == 0) continue;
    move_to(row, first, out);
    append_cells(screen, *page_, row, first, last, out);
    for (int column = first; column <= last; ++column) {
      drawn[column - 1] = screen.cell(row, column);
    }
  }
}

}  // namespace mergeloom
