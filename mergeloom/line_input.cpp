#include "line_input.h"

#include <algorithm>

#include "ascii.h"
#include "console.h"
#include "dos_error.h"
#include "screen.h"

namespace mergeloom {

namespace {

constexpr char kAnswerPrompt[] = "? ";
constexpr char kRedo[] = "?Redo from start";

// The line being typed and where it stands on the screen. The text is laid out cell by cell from
// the start position, continuing on the next row after column 80; rows scroll up when the text
// (and the cursor after it) needs more rows than are left above row 25.
class LineEditor {
 public:
  LineEditor(Screen& screen, Console& console)
      : screen_(screen),
        console_(console),
        start_row_(screen.row()),
        start_column_(screen.column()) {}

  std::string read() {
    console_.wait_begins();
    for (;;) {
      const Key key = console_.read_key();
      if (key.kind == Key::Kind::kBreak) {
        to_last_row();  // what follows the Break is written below the whole line
        throw BreakRequested{};
      }
      if (key.kind == Key::Kind::kEnter) break;
      apply(key);
      draw();
    }
    to_last_row();
    screen_.line_end();
    return text_;
  }

 private:
  void apply(const Key& key) {
    switch (key.kind) {
      case Key::Kind::kCharacter:
        type(key.ch);
        break;
      case Key::Kind::kBackspace:
        if (cursor_ > 0) text_.erase(--cursor_, 1);
        break;
      case Key::Kind::kDelete:
        if (cursor_ < text_.size()) text_.erase(cursor_, 1);
        break;
      case Key::Kind::kLeft:
        if (cursor_ > 0) --cursor_;
        break;
      case Key::Kind::kRight:
        if (cursor_ < text_.size()) ++cursor_;
        break;
      case Key::Kind::kHome:
        cursor_ = 0;
        break;
      case Key::Kind::kEnd:
        cursor_ = text_.size();
        break;
      case Key::Kind::kEscape:
        text_.clear();
        cursor_ = 0;
        break;
      case Key::Kind::kInsert:
        inserting_ = !inserting_;
        break;
      default:
        break;  // keys that give no character do nothing here
    }
  }

  void type(unsigned char c) {
    if (!inserting_ && cursor_ < text_.size()) {
      text_[cursor_++] = static_cast<char>(c);
      return;
    }
    if (text_.size() >= kMaxAnswerLength) {
      console_.bell();
      return;
    }
    text_.insert(cursor_++, 1, static_cast<char>(c));
  }

  // The screen row and column of the cell `offset` cells after the start.
  int row_of(std::size_t offset) const {
    return start_row_ + static_cast<int>((start_column_ - 1 + offset) / kScreenColumns);
  }
  int column_of(std::size_t offset) const {
    return static_cast<int>((start_column_ - 1 + offset) % kScreenColumns) + 1;
  }

  // Row 25 does not scroll: a line begun there stays on it.
  bool on_bottom_row() const { return start_row_ == kScreenRows; }

  void make_room(std::size_t cells) {
    if (on_bottom_row()) return;
    while (row_of(cells) > kScrollingRows && start_row_ > 1) {
      screen_.scroll_up();
      --start_row_;
    }
  }

  void place(std::size_t offset, unsigned char c) {
    if (on_bottom_row() && row_of(offset) != kScreenRows) return;
    screen_.set_cell(row_of(offset), column_of(offset), c);
  }

  void draw() {
    make_room(text_.size());
    for (std::size_t i = 0; i < text_.size(); ++i) place(i, static_cast<unsigned char>(text_[i]));
    for (std::size_t i = text_.size(); i < drawn_; ++i) place(i, ascii::kBlank);
    drawn_ = std::max(drawn_, text_.size());
    std::size_t at = cursor_;
    if (on_bottom_row() && row_of(at) != kScreenRows) at = kScreenColumns - start_column_;
    screen_.locate(row_of(at), column_of(at));
  }

  // The cursor to the line's last character (its start when empty).
  void to_last_row() {
    const std::size_t last = text_.empty() ? 0 : text_.size() - 1;
    const std::size_t end = on_bottom_row() ? 0 : last;
    screen_.locate(row_of(end), column_of(end));
  }

  Screen& screen_;
  Console& console_;
  int start_row_;
  int start_column_;
  std::string text_;
  std::size_t cursor_ = 0;
  std::size_t drawn_ = 0;  // cells the line has covered so far (blanked when it shrinks)
  bool inserting_ = false;
};

bool is_blank_or_tab(char c) {
  return c == ascii::kBlank || c == ascii::kTab;
}

bool only_blanks(std::string_view rest) {
  return rest.find_first_not_of(static_cast<char>(ascii::kBlank)) == std::string_view::npos;
}

}  // namespace

std::string read_line(Screen& screen, Console& console) {
  return LineEditor(screen, console).read();
}

std::optional<std::string> parse_answer(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && is_blank_or_tab(line[start])) ++start;
  line.remove_prefix(start);
  if (!line.empty() && line.front() == ascii::kQuote) {
    const std::size_t close = line.find(static_cast<char>(ascii::kQuote), 1);
    if (close == std::string_view::npos) return std::string(line.substr(1));
    if (!only_blanks(line.substr(close + 1))) return std::nullopt;
    return std::string(line.substr(1, close - 1));
  }
  if (line.find(static_cast<char>(ascii::kComma)) != std::string_view::npos) return std::nullopt;
  const std::size_t last = line.find_last_not_of(static_cast<char>(ascii::kBlank));
  return std::string(line.substr(0, last == std::string_view::npos ? 0 : last + 1));
}

std::string ask(Screen& screen, Console& console, std::string_view question) {
  for (;;) {
    if (!question.empty()) screen.print(question);
    screen.print(kAnswerPrompt);
    if (auto answer = parse_answer(read_line(screen, console))) return *answer;
    screen.print(kRedo);
    screen.line_end();
  }
}

}  // namespace mergeloom
