// The 25x80 screen on arbitrary writes and positions, against a plain model of its rules
// (wrapping after column 80, scrolling rows 1 to 24 at a line end on rows 24 and 25, row 25
// kept, the line-fit rule): the same cells and cursor after every operation, the cursor never
// outside 25x80, a refused position changing nothing, and a changed screen a new generation.
//
// Input: operations, each a byte choosing it and the bytes of its arguments.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ansi_renderer.h"
#include "common_names.h"
#include "dos_error.h"
#include "fuzz_check.h"
#include "screen.h"
#include "scripted.h"

namespace {

using mergeloom::kScreenColumns;
using mergeloom::kScreenRows;
using mergeloom::kScrollingRows;

// The model that the real screen is compared with. Rows are indexed from 0 while the cursor counts
// from 1, hence the "- 1" in every cell access. Each row stays exactly 80 characters long, and
// every method leaves the cursor on the screen.
struct ModelScreen {
  std::array<std::string, kScreenRows> rows;
  int row = 1;
  int column = 1;

  ModelScreen() { clear(); }
  void clear() {
    rows.fill(std::string(kScreenColumns, ' '));
    row = 1;
    column = 1;
  }
  void scroll_up() {
    // Going upwards, each row takes its lower neighbour's text before that neighbour is
    // overwritten. With 24 scrolling rows r runs from 0 to 22, index 23 is then blanked and index
    // 24 (row 25) is not touched. The cursor does not move.
    for (int r = 0; r + 1 < kScrollingRows; ++r) rows[r] = rows[r + 1];
    rows[kScrollingRows - 1] = std::string(kScreenColumns, ' ');
  }
  void line_end() {
    // A line end on row 25 also scrolls and then takes the cursor up to row 24; from row 23 it
    // only steps down to 24.
    if (row >= kScrollingRows) {
      scroll_up();
      row = kScrollingRows;
    } else {
      ++row;
    }
    column = 1;
  }
  void put_char(unsigned char c) {
    rows[row - 1][column - 1] = static_cast<char>(c);
    // The wrap happens at once, so the column never rests at 81; a character put at row 24, column
    // 80 scrolls the screen immediately.
    if (column == kScreenColumns) {
      line_end();
    } else {
      ++column;
    }
  }
  void print(const std::string& text) {
    // The fit is judged for the whole text before anything is written: from column 71, 10
    // characters fill the row (70 + 10 = 80), while 11 start on a new line. From column 1 no line
    // end comes first, and a text longer than 80 wraps in put_char.
    if (column != 1 && column - 1 + text.size() > static_cast<std::size_t>(kScreenColumns)) {
      line_end();
    }
    for (unsigned char c : text) put_char(c);
  }
  void tab_to(int to) {
    // The clamp also makes the loop below end: a target of 81 would never be reached, because
    // put_char wraps from column 80 to 1.
    to = std::clamp(to, 1, kScreenColumns);
    // A target left of the cursor is reached on the next line, and the blanks written on the way
    // overwrite what the cells held.
    if (column > to) line_end();
    while (column < to) put_char(' ');
  }
};

// A terminal that understands what the renderer sends: cursor positioning, clearing, the modes
// it switches, and UTF-8 glyphs, one cell each. Anything else is a finding.
struct ModelTerminal {
  // Each cell is a string because one glyph may take up to four bytes of UTF-8. Cells and cursor
  // persist between calls of feed, as an update may send only the differences.
  std::array<std::array<std::string, kScreenColumns>, kScreenRows> cells;
  int row = 1;
  int column = 1;

  ModelTerminal() { clear(); }
  // Clearing leaves the cursor where it is, unlike ModelScreen::clear.
  void clear() {
    for (auto& r : cells) r.fill(" ");
  }
  void feed(const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      if (bytes[i] == '\x1b') {
        FUZZ_CHECK(i + 1 < bytes.size() && bytes[i + 1] == '[');
        // Scans for the final byte of the sequence: for ESC [ 12;40H the parameters are "12;40"
        // and the final byte is 'H'. A sequence must be complete within one call.
        std::size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
        FUZZ_CHECK(end < bytes.size());
        control(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end + 1;
        continue;
      }
      const auto lead = static_cast<unsigned char>(bytes[i]);
      const std::size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
      // Refuses continuation bytes and the leads 0xc0 and 0xc1, which the length above would have
      // counted as two-byte glyphs.
      FUZZ_CHECK(lead < 0x80 || lead >= 0xc2);
      FUZZ_CHECK(i + length <= bytes.size());
      // After a glyph in column 80 the column is 81, so a further glyph without a new position
      // fails here instead of being written outside the array.
      FUZZ_CHECK(row >= 1 && row <= kScreenRows && column >= 1 && column <= kScreenColumns);
      cells[row - 1][column - 1] = bytes.substr(i, length);
      ++column;  // a glyph in column 80 leaves the cursor beyond it until the next move
      i += length;
    }
  }
  void control(const std::string& parameters, char final) {
    if (final == 'H') {
      const std::size_t semicolon = parameters.find(';');
      if (parameters.empty()) {
        row = column = 1;
      } else {
        FUZZ_CHECK(semicolon != std::string::npos);
        row = std::stoi(parameters.substr(0, semicolon));
        column = std::stoi(parameters.substr(semicolon + 1));
      }
      FUZZ_CHECK(row >= 1 && row <= kScreenRows && column >= 1 && column <= kScreenColumns);
    } else if (final == 'J') {
      FUZZ_CHECK(parameters == "2");
      clear();
    } else if (final == 'm') {
      FUZZ_CHECK(parameters == "0");
    } else {
      FUZZ_CHECK((final == 'l' || final == 'h') && parameters == "?25");
    }
  }
};

// Compares every cell even after a partial update, so a changed cell that the renderer left out is
// noticed.
void check_drawn(const mergeloom::Screen& screen, const ModelTerminal& terminal) {
  FUZZ_CHECK(terminal.row == screen.row() && terminal.column == screen.column());
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      FUZZ_CHECK(terminal.cells[r - 1][c - 1] ==
                 mergeloom::default_code_page().glyph(screen.cell(r, c)));
    }
  }
}

// The printout of scripted mode: a form-feed line, then 25 rows of at most 80 glyphs each.
void check_printout(const mergeloom::Screen& screen) {
  const std::string printout = mergeloom::screen_printout(screen);
  FUZZ_CHECK(printout.starts_with("\f\n"));
  std::size_t rows = 0;
  std::size_t glyphs = 0;
  for (std::size_t i = 2; i < printout.size(); ++i) {
    const auto c = static_cast<unsigned char>(printout[i]);
    if (c == '\n') {
      FUZZ_CHECK(glyphs <= static_cast<std::size_t>(kScreenColumns));
      glyphs = 0;
      ++rows;
    } else if ((c & 0xc0) != 0x80) {
      ++glyphs;
    }
  }
  FUZZ_CHECK(rows == kScreenRows && printout.back() == '\n');
}

void check_same(const mergeloom::Screen& screen, const ModelScreen& model) {
  FUZZ_CHECK(screen.row() == model.row && screen.column() == model.column);
  FUZZ_CHECK(screen.row() >= 1 && screen.row() <= kScreenRows);
  FUZZ_CHECK(screen.column() >= 1 && screen.column() <= kScreenColumns);
  for (int r = 1; r <= kScreenRows; ++r) FUZZ_CHECK(screen.row_text(r) == model.rows[r - 1]);
}

void check_number_format(long long value) {
  const std::string text = mergeloom::format_number(value);
  FUZZ_CHECK(text.size() >= 3 && text.size() <= 15);
  FUZZ_CHECK(text.front() == (value < 0 ? '-' : ' ') && text.back() == ' ');
  // Up to seven digits the text must be exact: 5 gives " 5 " and -42 gives "-42 ". Beyond that
  // only length, sign and final blank are checked; the bound also keeps the negation from
  // overflowing.
  if (value > -10000000 && value < 10000000) {
    const std::string digits = std::to_string(value < 0 ? -value : value);
    FUZZ_CHECK(text == (value < 0 ? "-" : " ") + digits + " ");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  mergeloom::Screen screen;
  ModelScreen model;
  mergeloom::AnsiRenderer renderer;
  ModelTerminal terminal;
  // Stays false until the first drawing, which is therefore a whole one.
  bool drawn = false;
  while (input.remaining_bytes() > 0) {
    const std::string before = screen.to_string();
    const int row_before = screen.row();
    const int column_before = screen.column();
    const std::uint64_t generation = screen.generation();
    // With input left, this choice uses up at least one byte, so the loop ends. Arguments drawn
    // after the input has run out get the lowest value of their range.
    switch (input.ConsumeIntegralInRange(0, 10)) {
      case 0:
        screen.clear();
        model.clear();
        break;
      case 1: {
        const int row = input.ConsumeIntegralInRange(-2, 28);
        const int column = input.ConsumeIntegralInRange(-2, 83);
        const bool on_screen =
            row >= 1 && row <= kScreenRows && column >= 1 && column <= kScreenColumns;
        try {
          // A refused position leaves the model alone, so check_same below also shows that the
          // real cursor stayed put.
          screen.locate(row, column);
          FUZZ_CHECK(on_screen);
          model.row = row;
          model.column = column;
        } catch (const mergeloom::DosError& error) {
          FUZZ_CHECK(!on_screen && error.number == mergeloom::kIllegalFunctionCall);
        }
        break;
      }
      case 2: {
        const auto c = input.ConsumeIntegral<unsigned char>();
        screen.put_char(c);
        model.put_char(c);
        break;
      }
      case 3:
        screen.line_end();
        model.line_end();
        break;
      case 4: {
        const std::string text = input.ConsumeRandomLengthString(120);
        screen.print(text);
        model.print(text);
        break;
      }
      case 5: {
        const auto value = input.ConsumeIntegral<long long>();
        check_number_format(value);
        const std::string text = mergeloom::format_number(value);
        // Must act like print on the formatted text, line-fit rule included.
        screen.print_number(value);
        model.print(text);
        break;
      }
      case 6: {
        const int column = input.ConsumeIntegralInRange(-5, 90);
        screen.tab_to(column);
        model.tab_to(column);
        break;
      }
      case 7: {
        const int row = input.ConsumeIntegralInRange(-2, 28);
        const int column = input.ConsumeIntegralInRange(-2, 83);
        const auto c = input.ConsumeIntegral<unsigned char>();
        // Called off the screen too, where no cell may change; the cursor must stay in either
        // case.
        screen.set_cell(row, column, c);
        if (row >= 1 && row <= kScreenRows && column >= 1 && column <= kScreenColumns) {
          model.rows[row - 1][column - 1] = static_cast<char>(c);
        }
        break;
      }
      case 8:
        screen.scroll_up();
        model.scroll_up();
        break;
      case 9: {
        const int row = input.ConsumeIntegralInRange(-2, 28);
        const int column = input.ConsumeIntegralInRange(-2, 83);
        const unsigned char c = screen.cell(row, column);
        if (row >= 1 && row <= kScreenRows && column >= 1 && column <= kScreenColumns) {
          FUZZ_CHECK(c == static_cast<unsigned char>(model.rows[row - 1][column - 1]));
        } else {
          FUZZ_CHECK(c == ' ');
        }
        break;
      }
      case 10: {
        // The terminal's drawing: only what changed, or everything.
        const bool whole = input.ConsumeBool() || !drawn;
        terminal.feed(renderer.update(screen, whole));
        check_drawn(screen, terminal);
        FUZZ_CHECK(renderer.update(screen, false).empty());  // nothing changed since
        drawn = true;
        break;
      }
    }
    check_same(screen, model);
    const bool changed = screen.to_string() != before || screen.row() != row_before ||
                         screen.column() != column_before;
    // Checked in one direction only: an operation with no visible effect may still give a new
    // generation.
    if (changed) FUZZ_CHECK(screen.generation() != generation);
  }
  check_printout(screen);
  // The printout: the 25 rows, each without its trailing blanks and followed by a line end.
  std::string printout;
  for (const std::string& row : model.rows) {
    // For a blank row find_last_not_of returns npos, and adding 1 wraps it to 0, which leaves just
    // the line end.
    printout += row.substr(0, row.find_last_not_of(' ') + 1) + '\n';
  }
  FUZZ_CHECK(screen.to_string() == printout);
  return 0;
}
