/*
 * Runs the line editor and the answer parser against a real Screen and a FakeConsole holding keys
 * queued beforehand. Because nothing is read until read_line or ask is called, a test first puts
 * text on the screen to set the starting cell, then queues its keys, then makes the call. Results
 * are checked in three places: the returned text, the rows and cursor of the screen, and the bells
 * and waits the console counted. Parsing is also tested on plain strings, without screen or
 * console.
 */
#include "line_input.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "dos_error.h"
#include "fake_console.h"
#include "screen.h"
#include "test_support.h"

namespace mergeloom {
namespace {

using K = Key::Kind;

using testing_support::ch;
using testing_support::k;
using testing_support::NamedByWhat;

// The row without its trailing blanks. For a blank row find_last_not_of gives npos, and npos + 1
// wraps to 0, so the whole text is erased and the result is empty.
std::string trimmed_row(const Screen& screen, int row) {
  std::string text = screen.row_text(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Keys typed on an empty line and the text they must leave; the test itself adds the Enter.
struct EditCase {
  const char* what;
  std::vector<Key> keys;  // before Enter
  std::string line;
};
void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.what;
}

std::vector<Key> chars(std::string_view text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back(ch(c));
  return keys;
}

// Joins key lists so that a case reads in typing order. The left list is taken by value and
// extended, which leaves the operands of the caller as they were.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The editor starts in overwrite mode, which decides many of these results: after "abc" and two
// Lefts the cursor is on the b, so X replaces it and gives "aXc". At the end of the line there is
// nothing to overwrite and a character is appended in either mode.
std::vector<EditCase> editing_cases() {
  return {
      {"plain", chars("abc"), "abc"},
      {"backspace", chars("abc") + std::vector{k(K::kBackspace)}, "ab"},
      {"backspace at the start", std::vector{k(K::kBackspace)} + chars("a"), "a"},
      {"left overwrites", chars("abc") + std::vector{k(K::kLeft), k(K::kLeft), ch('X')}, "aXc"},
      {"insert toggles on", chars("abc") + std::vector{k(K::kLeft), k(K::kInsert), ch('X')},
       "abXc"},
      {"insert toggles off again",
       chars("abc") + std::vector{k(K::kInsert), k(K::kInsert), k(K::kHome), ch('X')}, "Xbc"},
      {"home then type", chars("abc") + std::vector{k(K::kHome), ch('Z')}, "Zbc"},
      {"end after home", chars("abc") + std::vector{k(K::kHome), k(K::kEnd), ch('d')}, "abcd"},
      {"delete under the cursor", chars("abc") + std::vector{k(K::kHome), k(K::kDelete)}, "bc"},
      {"delete at the end does nothing", chars("abc") + std::vector{k(K::kDelete)}, "abc"},
      {"backspace in the middle", chars("abcd") + std::vector{k(K::kLeft), k(K::kBackspace)},
       "abd"},
      {"right past the end stays", chars("ab") + std::vector{k(K::kRight), ch('c')}, "abc"},
      {"left past the start stays",
       chars("ab") + std::vector{k(K::kLeft), k(K::kLeft), k(K::kLeft), ch('X')}, "Xb"},
      {"escape erases", chars("abc") + std::vector{k(K::kEscape)} + chars("d"), "d"},
      {"keys without a character", chars("a") + std::vector{k(K::kOther)} + chars("b"), "ab"},
      {"enter takes the whole line", chars("abc") + std::vector{k(K::kHome)}, "abc"},
      {"tabs and control bytes are characters", chars("\ta\x01"), "\ta\x01"},
  };
}

class LineEditing : public testing::TestWithParam<EditCase> {};

TEST_P(LineEditing, GivesTheEditedLine) {
  const EditCase& c = GetParam();
  Screen screen;
  FakeConsole console(screen);
  for (const Key& k : c.keys) console.press(k);
  console.press(K::kEnter);
  EXPECT_EQ(read_line(screen, console), c.line) << c.what;
  // No key may be left over, which shows that the line ended at the queued Enter and not before
  // it.
  EXPECT_EQ(console.keys_left(), 0u) << c.what;
}

INSTANTIATE_TEST_SUITE_P(LineInput, LineEditing, testing::ValuesIn(editing_cases()), NamedByWhat());

TEST(LineInput, TheEchoShowsTheEditedLine) {
  Screen screen;
  FakeConsole console(screen);
  screen.print("Q? ");
  console.type("abcdef");
  // Four of six characters go, so the cells that held "cdef" have to be blanked on the screen as
  // well as removed from the text.
  for (int i = 0; i < 4; ++i) console.press(K::kBackspace);
  console.type("\n");
  EXPECT_EQ(read_line(screen, console), "ab");
  EXPECT_EQ(trimmed_row(screen, 1), "Q? ab");
  // Enter moves the cursor below the line even though the editing took place on row 1.
  EXPECT_EQ(screen.row(), 2);
  EXPECT_EQ(screen.column(), 1);
}

TEST(LineInput, AtMost255CharactersThenTheBell) {
  Screen screen;
  FakeConsole console(screen);
  // Three more than the 255 that fit: each of the three is refused with a bell.
  console.type(std::string(258, 'a'));
  console.press(K::kHome);
  console.type("b");  // overwriting a full line is fine
  console.press(K::kInsert);
  console.type("c");  // inserting into it is not
  console.type("\n");
  const std::string line = read_line(screen, console);
  EXPECT_EQ(line, "b" + std::string(254, 'a'));
  // Three bells for the overlong typing and one for the refused insert; the overwriting b rings
  // none.
  EXPECT_EQ(console.bells(), 4);
}

// Follows a line that starts near the bottom of the scrolling rows. From column 4 the 77 x's fill
// row 24 up to column 80, so the cursor behind the last x already needs another row and the screen
// scrolls before the y is typed. The start of the line moves up with it to row 23, and Enter
// scrolls once more.
TEST(LineInput, ALongLineWrapsAndScrollsAndEnterEndsBelowIt) {
  Screen screen;
  FakeConsole console(screen);
  for (int r = 1; r <= 23; ++r) {
    screen.print("row" + std::to_string(r));
    screen.line_end();
  }
  screen.print("Q? ");  // row 24, column 4
  console.type(std::string(77, 'x') + "yz\n");
  EXPECT_EQ(read_line(screen, console).size(), 79u);
  // The line needed two rows: the screen scrolled once while typing, once at Enter.
  EXPECT_EQ(trimmed_row(screen, 21), "row23");
  // The question began on row 24 and has moved up by the two scrolls.
  EXPECT_EQ(trimmed_row(screen, 22), "Q? " + std::string(77, 'x'));
  EXPECT_EQ(trimmed_row(screen, 23), "yz");
  EXPECT_EQ(trimmed_row(screen, 24), "");
  EXPECT_EQ(screen.row(), 24);
  EXPECT_EQ(screen.column(), 1);
}

// After "? " the 78 x's end exactly in column 80, and the cursor already waits on row 2. Enter
// must go by the last character, on row 1, and not by the cursor, or the line would be followed by
// an empty row.
TEST(LineInput, ALineEndingInColumn80PutsTheCursorOnTheNextRow) {
  Screen screen;
  FakeConsole console(screen);
  screen.print("? ");
  console.type(std::string(78, 'x') + "\n");
  read_line(screen, console);
  EXPECT_EQ(screen.row(), 2);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(trimmed_row(screen, 2), "");
}

TEST(LineInput, ShrinkingTheLineBlanksWhatItLeft) {
  Screen screen;
  FakeConsole console(screen);
  // Covers row 1 and 20 cells of row 2, so Esc has to blank cells on both rows and not just where
  // the new text goes.
  console.type(std::string(100, 'x'));
  console.press(K::kEscape);
  console.type("ok\n");
  EXPECT_EQ(read_line(screen, console), "ok");
  EXPECT_EQ(trimmed_row(screen, 1), "ok");
  EXPECT_EQ(trimmed_row(screen, 2), "");
}

// The two ways a read can end without Enter; both must reach the caller as the same exception.
struct BreakCase {
  const char* what;
  bool scripted_end;  // the end of the keys rather than the Break key
};
void PrintTo(const BreakCase& c, std::ostream* os) {
  *os << c.what;
}

class LineBreak : public testing::TestWithParam<BreakCase> {};

TEST_P(LineBreak, Throws) {
  const bool scripted_end = GetParam().scripted_end;
  Screen screen;
  FakeConsole console(screen);
  console.type("ab");
  if (!scripted_end) console.press(K::kBreak);
  // After the Break key a complete ending is still queued. If the Break were ignored, read_line
  // would return "abc" and the missing exception would fail the test. For the scripted end nothing
  // is added, so the keys run out after "ab".
  console.type(scripted_end ? "" : "c\n");
  EXPECT_THROW(read_line(screen, console), BreakRequested);
}

INSTANTIATE_TEST_SUITE_P(LineInput, LineBreak,
                         testing::Values(BreakCase{"the Break key", false},
                                         BreakCase{"the end of the keys", true}),
                         NamedByWhat());

TEST(LineInput, BreakLeavesTheCursorOnTheLinesLastRow) {
  // The cursor is left on the line's last row, wherever it stood in the line.
  Screen screen;
  // 100 characters from column 1 take two rows. Home brings the cursor back to row 1, so finding
  // it on row 2 shows that the Break moved it.
  FakeConsole console(screen);
  console.type(std::string(100, 'a'));
  console.press(K::kHome);
  console.press(K::kBreak);
  EXPECT_THROW(read_line(screen, console), BreakRequested);
  EXPECT_EQ(screen.row(), 2);
}

// An empty `answer` optional means the line is rejected and ask would ask again; an empty string
// is an accepted answer.
struct ParseCase {
  const char* what;
  std::string line;
  std::optional<std::string> answer;
};
void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.what;
}

class AnswerParsing : public testing::TestWithParam<ParseCase> {};

TEST_P(AnswerParsing, Rules) {
  const ParseCase& c = GetParam();
  EXPECT_EQ(parse_answer(c.line), c.answer) << c.line;
}

// A quote has meaning only as the first character after blanks and tabs: there it protects commas
// and outer blanks, and without a closing quote the rest of the line is the answer. Further in, as
// in ab"c, it is ordinary text. Outside quotes a single comma rejects the line, even with nothing
// after it.
INSTANTIATE_TEST_SUITE_P(
    LineInput, AnswerParsing,
    testing::Values(ParseCase{"a word", "SALES", "SALES"}, ParseCase{"empty", "", ""},
                    ParseCase{"only blanks", "   ", ""},
                    ParseCase{"blanks and a tab before", "  \t SALES", "SALES"},
                    ParseCase{"blanks after", "SALES   ", "SALES"},
                    // only blanks are dropped after the answer
                    ParseCase{"a tab after", "SALES\t", "SALES\t"},
                    ParseCase{"a blank inside", "my data", "my data"},
                    ParseCase{"quoted with blanks and a comma", "\"  my, data \"", "  my, data "},
                    ParseCase{"quoted between blanks", "  \"quoted\"   ", "quoted"},
                    ParseCase{"a word after the quote", "\"quoted\" x", std::nullopt},
                    ParseCase{"a comma after the quote", "\"quoted\",x", std::nullopt},
                    ParseCase{"an open quote", "\"open quote", "open quote"},
                    ParseCase{"an empty quote", "\"\"", ""},
                    ParseCase{"two items", "A,B", std::nullopt},
                    ParseCase{"a trailing comma", "A,", std::nullopt},
                    ParseCase{"only a comma", ",", std::nullopt},
                    ParseCase{"a quote inside", "ab\"c", "ab\"c"},
                    ParseCase{"a colon", "A:", "A:"}),
    NamedByWhat());

TEST(LineInput, AskWritesTheQuestionAndRedoesFromStart) {
  Screen screen;
  FakeConsole console(screen);
  // The first line fails on its comma; the second is accepted, its outer blanks dropped but the
  // one inside kept.
  console.type("A,B\n  b drive \n");
  EXPECT_EQ(ask(screen, console, "Which drive (No colon)"), "b drive");
  // The echo keeps the blanks that the answer loses. Three used rows and 22 empty ones make up the
  // 25 of the screen.
  EXPECT_EQ(screen.to_string(),
            "Which drive (No colon)? A,B\n"
            "?Redo from start\n"
            "Which drive (No colon)?   b drive\n" +
                std::string(22, '\n'));
  ASSERT_EQ(console.waits().size(), 2u);  // one wait for each answer
  // The recorded screen is from before the first key, so it shows the question but nothing of the
  // typed "A,B".
  EXPECT_EQ(console.waits()[0], "Which drive (No colon)?\n" + std::string(24, '\n'));
}

// The caller's own "Name" is not repeated after the rejected line: with an empty question, ask has
// only "? " to write again.
TEST(LineInput, AskWithoutQuestionShowsOnlyThePrompt) {
  Screen screen;
  FakeConsole console(screen);
  screen.print("Name");
  console.type("x,y\nok\n");
  EXPECT_EQ(ask(screen, console, ""), "ok");
  EXPECT_EQ(screen.to_string(), "Name? x,y\n?Redo from start\n? ok\n" + std::string(22, '\n'));
}

}  // namespace
}  // namespace mergeloom
