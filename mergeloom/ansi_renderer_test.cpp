/*
 * Tests of AnsiRenderer that judge its output by its effect: TerminalModel plays back the bytes
 * the renderer returns, and expect_shows compares the resulting cells and cursor with the Screen
 * they were drawn from. A test changes the Screen, feeds the model what update returns, and
 * compares. An update with false as its second argument may send just the difference from the last
 * drawing, so one renderer and one model have to stay together and see the updates in order. With
 * true the drawing is whole, which a fresh or overwritten terminal needs.
 */
#include "ansi_renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common_names.h"

namespace mergeloom {
namespace {

// A terminal that understands what the renderer writes: cursor position, clear, attribute reset,
// cursor shown or hidden, and UTF-8 text without wrapping.
class TerminalModel {
 public:
  TerminalModel() { clear(); }

  // An ASSERT that fails in here ends this call but not the calling test, so the rest of the bytes
  // go unplayed and expect_shows then compares a half-drawn model.
  void feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      if (bytes[i] == '\x1b') {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[');
        // The scan stops at the first byte from 0x40 to 0x7e, which ends a control sequence. For
        // ESC [ 3 ; 8 0 H the parameters are "3;80" and the final byte is H.
        std::size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
        ASSERT_LT(end, bytes.size());
        control(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end + 1;
        continue;
      }
      // The lead byte gives the length of the UTF-8 character, and the whole character goes into
      // one cell. A double line, U+2550, is three bytes beginning with 0xe2, yet moves the column
      // by one.
      std::size_t length = 1;
      const auto lead = static_cast<unsigned char>(bytes[i]);
      if (lead >= 0xf0) {
        length = 4;
      } else if (lead >= 0xe0) {
        length = 3;
      } else if (lead >= 0xc0) {
        length = 2;
      }
      // A control byte of the screen has to arrive as its glyph. A raw one would make a real
      // terminal act on it.
      ASSERT_GE(lead, 0x20);
      // Writing the last column leaves the column one past the margin, which is allowed. More text
      // without a cursor move first fails here, since the model doesn't wrap.
      ASSERT_LE(column, kScreenColumns) << "text past the right margin";
      cells[row - 1][column - 1] = std::string(bytes.substr(i, length));
      ++column;
      i += length;
    }
  }

  std::vector<std::vector<std::string>> cells;
  int row = 1;
  int column = 1;
  bool cursor_shown = true;

 private:
  void clear() { cells.assign(kScreenRows, std::vector<std::string>(kScreenColumns, " ")); }
  void control(std::string_view parameters, char final) {
    if (final == 'H') {
      // A bare H means the home position, so both values start at 1 before the parameters are
      // read.
      row = column = 1;
      const auto semicolon = parameters.find(';');
      if (semicolon != std::string_view::npos) {
        row = std::stoi(std::string(parameters.substr(0, semicolon)));
        column = std::stoi(std::string(parameters.substr(semicolon + 1)));
      }
    } else if (final == 'J') {
      // Clearing leaves row and column alone, as ESC [ 2 J does on a terminal.
      EXPECT_EQ(parameters, "2");
      clear();
    } else if (final == 'l' || final == 'h') {
      EXPECT_EQ(parameters, "?25");
      cursor_shown = final == 'h';
    } else {
      EXPECT_EQ(final, 'm');
    }
  }
};

// Stops at the first wrong cell, so a shifted drawing gives one message instead of one for each
// cell.
void expect_shows(const TerminalModel& terminal, const Screen& screen,
                  const CodePage& page = default_code_page()) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      ASSERT_EQ(terminal.cells[row - 1][column - 1], page.glyph(screen.cell(row, column)))
          << "row " << row << " column " << column;
    }
  }
  EXPECT_EQ(terminal.row, screen.row());
  EXPECT_EQ(terminal.column, screen.column());
  EXPECT_TRUE(terminal.cursor_shown);
}

TEST(AnsiRenderer, DrawsEveryChangeSoTheTerminalShowsTheScreen) {
  Screen screen;
  AnsiRenderer renderer;
  TerminalModel terminal;
  terminal.feed(renderer.update(screen, false));
  expect_shows(terminal, screen);

  // The changes build on one another through the same screen, renderer and model, so their order
  // matters. The later ones put every byte value on the screen, send more line ends than it has
  // rows, and write a character at column 80.
  const std::vector<std::function<void()>> changes = {
      [&] { screen.print("What is the name of the file to be converted (No extensions)? "); },
      [&] { screen.print("M\x81LLER"); },
      [&] { screen.locate(25, 1); },
      [&] { screen.print("Press any key to continue . . ."); },
      [&] {
        for (int c = 0; c < 256; ++c) screen.put_char(static_cast<unsigned char>(c));
      },
      [&] {
        for (int i = 0; i < 30; ++i) screen.line_end();
      },
      [&] { screen.locate(3, 80); },
      [&] { screen.put_char('x'); },
      [&] { screen.clear(); },
  };
  for (const auto& change : changes) {
    change();
    terminal.feed(renderer.update(screen, false));
    expect_shows(terminal, screen);
  }
}

TEST(AnsiRenderer, DrawsTheBytesAsTheGlyphsOfItsCodePage) {
  const CodePage& cp850 = *find_code_page(850);
  Screen screen;
  AnsiRenderer renderer(cp850);
  TerminalModel terminal;
  screen.print("\x84\xe1\x90\xd0\xcd\x01");
  terminal.feed(renderer.update(screen, false));
  expect_shows(terminal, screen, cp850);
  EXPECT_EQ(terminal.cells[0][3], "\u00f0");  // eth, where 437 has a line
  EXPECT_EQ(terminal.cells[0][4], "\u2550");  // a double line in both
  EXPECT_EQ(terminal.cells[0][5], "\u263a");  // the control byte's picture
}

TEST(AnsiRenderer, WritesNothingForAnUnchangedScreenAndLittleForOneCell) {
  Screen screen;
  AnsiRenderer renderer;
  screen.print("Some text on the first row");
  // The result is dropped on purpose: this call just gives the renderer a last drawing to compare
  // with.
  renderer.update(screen, false);
  EXPECT_EQ(renderer.update(screen, false), "");
  screen.put_char('!');
  const std::string one_cell = renderer.update(screen, false);
  // The bound leaves room for cursor sequences around one character, but not for a redrawn row.
  EXPECT_LT(one_cell.size(), 40u) << one_cell;
  EXPECT_NE(one_cell.find('!'), std::string::npos);
}

TEST(AnsiRenderer, AWholeDrawingClearsTheTerminalAndRedrawsEveryRow) {
  Screen screen;
  AnsiRenderer renderer;
  screen.print("top");
  renderer.update(screen, false);
  TerminalModel terminal;  // a terminal that lost what was drawn
  terminal.feed(renderer.update(screen, true));
  expect_shows(terminal, screen);
}

TEST(AnsiRenderer, ANoticeReplacesWhatWasDrawn) {
  Screen screen;
  screen.print("the screen");
  AnsiRenderer renderer;
  TerminalModel terminal;
  terminal.feed(renderer.update(screen, false));
  // The notice goes to the terminal without passing through the renderer, which still counts its
  // own drawing as shown. That is why the update after it has to be a whole one.
  terminal.feed(ansi_notice({"too", "small"}));
  EXPECT_EQ(
      terminal.cells[0][0] + terminal.cells[0][1] + terminal.cells[0][2] + terminal.cells[0][3],
      "too ");
  EXPECT_EQ(terminal.cells[1][4], "l");
  EXPECT_EQ(terminal.cells[1][5], " ");
  // The notice leaves the cursor right after its last text: "small" fills columns 1 to 5 of row 2.
  EXPECT_EQ(terminal.row, 2);
  EXPECT_EQ(terminal.column, 6);
  terminal.feed(renderer.update(screen, true));
  expect_shows(terminal, screen);
}

}  // namespace
}  // namespace mergeloom
