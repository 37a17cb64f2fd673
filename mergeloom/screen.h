#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "ascii.h"
#include "byte_copy.h"

namespace mergeloom {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
inline constexpr int kScrollingRows = 24;  // rows 1 to 24 scroll; row 25 is reached by positioning

// The 25x80 text screen: the single truth of what the user sees. Cells hold bytes; every byte
// written as text is one cell (drawn as its code page 437 glyph by the renderers). No I/O here.
// Rows and columns count from 1.
class Screen {
 public:
  Screen();

  void clear();                        // blanks all rows, cursor to row 1, column 1
  void locate(int row, int column);    // throws DosError{kIllegalFunctionCall} off the screen
  void put_char(unsigned char c);      // one cell at the cursor; after column 80 the cursor wraps
  void line_end();                     // column 1 of the next row; scrolls on rows 24 and 25
  void print(std::string_view text);   // a text item under the line-fit rule
  void print_number(long long value);  // the number format (" 12 ") under the line-fit rule
  void tab_to(int column);             // blanks up to the column (after a line end if past it)

  // The bytes as cells, exactly as put_char byte by byte, a row's worth at a time.
  void put_chars(std::string_view bytes);
  // put_chars, then line_end: an echoed line.
  void put_line(std::string_view bytes);

  // For the line editor of typed answers, which lays its text out itself: one cell set without
  // moving the cursor or wrapping, and one scroll of rows 1 to 24 (the cursor stays).
  void set_cell(int row, int column, unsigned char c);
  void scroll_up();

  // Shows again what a copy of the screen, taken earlier, holds: its cells and its cursor. The
  // change counts as a change like any other (generation() moves on).
  void restore(const Screen& earlier);

  int row() const;
  int column() const;
  unsigned char cell(int row, int column) const;
  std::string row_text(int row) const;  // the 80 bytes of a row
  // The 25 rows, each with its trailing blanks removed and followed by '\n' (raw bytes).
  std::string to_string() const;
  // Changes whenever a cell or the cursor changes, so a renderer can skip an unchanged screen.
  std::uint64_t generation() const;

 private:
  using Row = std::array<unsigned char, kScreenColumns>;

  // Rows 1 to 24 are a ring, so a scroll moves no cells (a speed trick for the echo of a long
  // conversion, which scrolls at every field); row 25 stands apart.
  Row& row_cells(int row) { return rows_[ring_index(row)]; }
  const Row& row_cells(int row) const { return rows_[ring_index(row)]; }
  int ring_index(int row) const {
    if (row == kScreenRows) return kScreenRows - 1;
    const int index = top_ + row - 1;
    return index < kScrollingRows ? index : index - kScrollingRows;
  }
  void put_chars_across_rows(std::string_view bytes);
  void fit(std::size_t width);
  // The cursor's move of a line end and the ring's move of a scroll, without marking a change.
  void advance_row();
  void rotate_ring();

  std::array<Row, kScreenRows> rows_{};
  int top_ = 0;  // the ring index of row 1
  int row_ = 1;
  int column_ = 1;
  std::uint64_t generation_ = 0;
};

// An echoed field: most fit in the row, short of its last column.
inline void Screen::put_chars(std::string_view bytes) {
  if (bytes.size() >= static_cast<std::size_t>(kScreenColumns - column_ + 1)) {
    put_chars_across_rows(bytes);
    return;
  }
  if (bytes.empty()) return;
  copy_bytes(row_cells(row_).data() + (column_ - 1), bytes.data(), bytes.size());
  column_ += static_cast<int>(bytes.size());
  ++generation_;
}

inline void Screen::put_line(std::string_view bytes) {
  if (bytes.size() >= static_cast<std::size_t>(kScreenColumns - column_ + 1)) {
    put_chars_across_rows(bytes);
    line_end();
    return;
  }
  copy_bytes(row_cells(row_).data() + (column_ - 1), bytes.data(), bytes.size());
  advance_row();
  ++generation_;
}

inline void Screen::line_end() {
  advance_row();
  ++generation_;
}

inline void Screen::advance_row() {
  if (row_ >= kScrollingRows) {
    rotate_ring();
    row_ = kScrollingRows;
  } else {
    ++row_;
  }
  column_ = 1;
}

inline void Screen::rotate_ring() {
  rows_[top_].fill(ascii::kBlank);  // the old row 1 becomes the new, blank row 24
  top_ = top_ + 1 == kScrollingRows ? 0 : top_ + 1;
}

// The number format: a sign position (blank or "-"), the digits (at most 7 significant ones;
// larger magnitudes in exponent form, as "1.234568E+07"), and one blank after.
std::string format_number(long long value);

}  // namespace mergeloom
