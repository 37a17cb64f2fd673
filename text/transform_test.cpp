/*
 * Checks the passes of transform_bytes in two ways. Tables of named cases give a line, a set of
 * instructions and the exact result, first without and then with quote protection. After them a
 * slow version of the same rules, working one character at a time, is compared with the real
 * passes on thousands of generated lines, which reaches chunk edges and combinations that the
 * tables leave out. Smaller tests cover is_blank, track_quote and the bounds of the writing in
 * place.
 */
#include "transform.h"

#include <gtest/gtest.h>

#include <string>

namespace text {
namespace {

// The strings are std::string so that a line can hold a zero byte. Cases that name no line_end run
// as filter mode, where a final LF is ordinary text.
struct Case {
  const char* name;
  InstructionSet set;
  std::string line;
  std::string expected;
  LineEnd line_end = LineEnd::not_kept;
};

// The line through the passes, as the program runs them: in place, by length.
std::string transformed(std::string line, InstructionSet set, LineEnd line_end) {
  // The passes shorten the line in place and leave stale bytes behind the new length, so the
  // string is cut to what was returned. The parameter is a copy, which keeps the case's own line
  // intact for the failure message.
  line.resize(transform_bytes(line.data(), line.size(), set, line_end));
  return line;
}
std::string transformed(const Case& c) {
  return transformed(c.line, c.set, c.line_end);
}

class TransformLine : public ::testing::TestWithParam<Case> {};

TEST_P(TransformLine, GivesTheExpectedLine) {
  EXPECT_EQ(transformed(GetParam()), GetParam().expected) << "line: " << GetParam().line;
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}
// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// The characters @ [ ` { are the direct neighbours of A to Z and a to z, so a range that is off by
// one shows up. TrailingReduceUpper runs " a  b  " to " a  b", then " a b", then " A B". Some
// literals are split after a hex escape because a following c would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Passes, TransformLine,
    ::testing::Values(
        // d
        Case{"DeletesSpacesAndTabs", DELETE_ALL, "a b\tc", "abc"},
        Case{"DeletesBlanksInQuotesWithoutQ", DELETE_ALL, "\"a b\"",
             "\"ab\""},  // without q quotes are plain text
        Case{"KeepsHighBytes", DELETE_ALL,
             "x\x80 \xff"
             "y\n",
             "x\x80\xffy\n"},
        Case{"KeepsUtf8Letters", DELETE_ALL, "Caf\xc3\xa9  cr\xc3\xa8me\t\xe2\x94\x80",
             "Caf\xc3\xa9"
             "cr\xc3\xa8me\xe2\x94\x80"},
        Case{"KeepsCodePageLetters", DELETE_ALL, "\x82t\x82 \x81 \xc4\xc4",
             "\x82t\x82\x81\xc4\xc4"},
        // l
        Case{"DeletesLeadingBlanks", DELETE_LEADING, "   x y", "x y"},
        Case{"LeadingBlanksOnly", DELETE_LEADING, " \t ", ""},
        Case{"LeadingStopsAtAHighByte", DELETE_LEADING, " \x80 x", "\x80 x"},
        Case{"LeadingKeepsALineFeed", DELETE_LEADING, " \n", "\n"},
        // t, filter mode
        Case{"DeletesTrailingBlanks", DELETE_TRAILING, "x y   ", "x y"},
        Case{"TrailingBlanksOnly", DELETE_TRAILING, " \t ", ""},
        Case{"TrailingOfAnEmptyLine", DELETE_TRAILING, "", ""},
        Case{"TrailingStopsAtAHighByte", DELETE_TRAILING, "x \xe9 \t", "x \xe9"},
        Case{"TrailingKeepsAFilterLineFeed", DELETE_TRAILING, "x  \n",
             "x  \n"},  // an LF in a filter line is text
        // t, file mode: the blanks before the line end go, the line end stays
        Case{"TrailingBeforeTheLineEnd", DELETE_TRAILING, "x y  \t\n", "x y\n", LineEnd::kept},
        Case{"TrailingLineOfBlanksBeforeTheLineEnd", DELETE_TRAILING, "   \n", "\n", LineEnd::kept},
        Case{"TrailingOfALastLine", DELETE_TRAILING, "x  ", "x",
             LineEnd::kept},  // last line without line end
        Case{"TrailingKeepsABlankBeforeCrLf", DELETE_TRAILING, "x \r\n", "x \r\n", LineEnd::kept},
        // r
        Case{"ReducesRuns", REDUCE_BLANKS, "  a \t b  ", " a b "},
        Case{"ReducesALoneTab", REDUCE_BLANKS, "\t", " "},
        Case{"ReducesAroundHighBytes", REDUCE_BLANKS, "a\x80 \x80  b", "a\x80 \x80 b"},
        // u and s
        Case{"UpperCase", TO_UPPER, "az AZ @[`{ \xe1", "AZ AZ @[`{ \xe1"},
        Case{"LowerCase", TO_LOWER, "az AZ @[`{ \xc1", "az az @[`{ \xc1"},
        Case{"UpperThenLower", TO_UPPER | TO_LOWER, "aBc", "abc"},
        // the fixed order: d before l before t before r
        Case{"LeadingBeforeReduce", DELETE_LEADING | REDUCE_BLANKS, "  a  b", "a b"},
        Case{"TrailingReduceUpper", DELETE_TRAILING | REDUCE_BLANKS | TO_UPPER, " a  b  ", " A B"},
        // a zero byte is a byte like any other to the passes: the callers cut a line at its
        // first zero byte before they run (file_lines_test, driver_test)
        Case{"ZeroByteIsLeftToTheCallers", TO_UPPER, std::string("ab\0cd", 5),
             std::string("AB\0CD", 5)}),
    case_name);

// An apostrophe opens a quotation even inside a word. In "it's \"don't\"" the one in it's protects
// everything up to the one in don't, the double quote between them included; the t after it is
// outside again and becomes T. In UpperQuotedIts the double quote opens first, so the apostrophe
// is plain text.
INSTANTIATE_TEST_SUITE_P(
    QuoteProtection, TransformLine,
    ::testing::Values(
        Case{"DeleteKeepsApostrophes", DELETE_ALL | KEEP_QUOTED, "say 'a b' now", "say'a b'now"},
        Case{"DeleteKeepsDoubleQuotes", DELETE_ALL | KEEP_QUOTED, "say \"a b\" now",
             "say\"a b\"now"},
        Case{"DeleteUpToAnOpenQuote", DELETE_ALL | KEEP_QUOTED, "a b 'c d e", "ab'c d e"},
        // high bytes stay, inside and outside a quotation
        Case{"DeleteKeepsHighBytesInQuotes", DELETE_ALL | KEEP_QUOTED, "'a\x80 b' \xe9 x",
             "'a\x80 b'\xe9x"},
        Case{"DeleteKeepsUtf8InQuotes", DELETE_ALL | KEEP_QUOTED,
             "\"Caf\xc3\xa9  cr\xc3\xa8me\" caf\xc3\xa9  cr\xc3\xa8me",
             "\"Caf\xc3\xa9  cr\xc3\xa8me\"caf\xc3\xa9"
             "cr\xc3\xa8me"},
        Case{"ReduceKeepsQuoted", REDUCE_BLANKS | KEEP_QUOTED, "a  'x  y'  b", "a 'x  y' b"},
        Case{"UpperIts", TO_UPPER | KEEP_QUOTED, "it's \"don't\"", "IT's \"don'T\""},
        Case{"UpperQuotedIts", TO_UPPER | KEEP_QUOTED, "\"it's\" x", "\"it's\" X"},
        Case{"LowerMixedQuotes", TO_LOWER | KEEP_QUOTED, "A 'B \"C' D", "a 'B \"C' d"},
        Case{"QuoteOnlyChangesNothing", KEEP_QUOTED, " a 'b' \t", " a 'b' \t"},
        // l and t act on the ends whether or not they stand in a quotation
        Case{"EndsIgnoreQuotes", DELETE_LEADING | DELETE_TRAILING | KEEP_QUOTED, "  'a  ", "'a"},
        // every pass starts outside any quotation: the open quotation left by d does
        // not protect the text that u sees before the apostrophe
        Case{"DeleteThenUpperStartOutside", DELETE_ALL | TO_UPPER | KEEP_QUOTED, "a 'b c", "A'b c"},
        Case{"ReduceThenUpperStartOutside", REDUCE_BLANKS | TO_UPPER | KEEP_QUOTED, "x  'y",
             "X 'y"}),
    case_name);

TEST(IsBlank, KnowsOnlySpaceAndTab) {
  // The counter is an int because an unsigned char would wrap to 0 after 255 and the loop would
  // not end.
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(is_blank(static_cast<unsigned char>(c)), (c == ' ' || c == '\t') ? 1 : 0) << c;
  }
}

TEST(TrackQuote, PairsQuotesOfTheSameKind) {
  struct Step {
    char c;
    int in_quote;
  };
  // The apostrophe at step two is closed at step five, past a double quote that counts as text;
  // then the kinds swap roles. The closing character itself already reports 0, the opening one 1.
  const Step steps[] = {{'a', 0}, {'\'', 1}, {'"', 1}, {'b', 1}, {'\'', 0},
                        {'"', 1}, {'\'', 1}, {'"', 0}, {'x', 0}};
  QuoteState state;
  state.keep_quoted = KEEP_QUOTED;
  for (const Step& step : steps) {
    EXPECT_EQ(track_quote(state, static_cast<unsigned char>(step.c)), step.in_quote) << step.c;
  }
  EXPECT_EQ(state.quote_char, ' ');
}

TEST(TrackQuote, ProtectsNothingWithoutKeepQuoted) {
  QuoteState state;
  for (char c : std::string("'a\"b'")) EXPECT_EQ(track_quote(state, c), 0);
  EXPECT_EQ(state.quote_char, ' ');
}

TEST(TransformLine, ResetsTheQuotationAtEveryLine) {
  // This line ends inside an open quotation. If that state outlived the call, the blank in the
  // next line would be protected and "a b" would come back unchanged.
  transformed("'open", DELETE_ALL | KEEP_QUOTED, LineEnd::not_kept);
  EXPECT_EQ(transformed("a b", DELETE_ALL | KEEP_QUOTED, LineEnd::not_kept), "ab");
}

TEST(TransformLine, LeavesAFullLineInPlace) {
  // 511 bytes are 63 chunks of eight and a rest of seven, so both loops of the pass run. The blank
  // at the front moves everything down by one and the blank at the end is dropped, which leaves
  // 509 bytes.
  std::string line(511, 'x');
  line[0] = ' ';
  line[510] = ' ';
  const std::string canary = "zz";
  line += canary;
  EXPECT_EQ(transform_bytes(line.data(), 511, DELETE_ALL, LineEnd::not_kept), 509u);
  EXPECT_EQ(line.substr(0, 509), std::string(509, 'x'));
  EXPECT_EQ(line.substr(511), canary) << "nothing is written after the line";
}

}  // namespace
}  // namespace text

namespace text {
namespace {

// The passes as the line's rules state them, one character at a time, to hold the fast passes
// against on many lines.
std::string reference(std::string line, InstructionSet set, LineEnd line_end) {
  const bool keep = (set & KEEP_QUOTED) != 0;
  // Each pass that heeds quotes takes a new state, since a quotation left open by one pass must
  // not protect text in the next.
  auto fresh = [&] {
    QuoteState q;
    q.keep_quoted = keep ? KEEP_QUOTED : 0;
    return q;
  };
  auto high = [](char c) { return static_cast<unsigned char>(c) >= 128; };
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::string out;
  if (set & DELETE_ALL) {
    QuoteState q = fresh();
    for (char c : line) {
      // track_quote stands first in the condition because it must see every character to keep the
      // state right; tested after blank, it would miss the quote characters.
      if (track_quote(q, c) == 0 && blank(c)) continue;
      out += c;
    }
    line.swap(out);
  }
  if (set & DELETE_LEADING) {
    std::size_t i = 0;
    while (i < line.size() && blank(line[i])) ++i;
    line.erase(0, i);
  }
  if (set & DELETE_TRAILING) {
    const bool lf = line_end == LineEnd::kept && !line.empty() && line.back() == '\n';
    // The LF is set aside so that the blanks before it become the end of the line, and is put back
    // afterwards even when nothing else is left.
    if (lf) line.pop_back();
    while (!line.empty() && blank(line.back())) line.pop_back();
    if (lf) line += '\n';
  }
  if (set & REDUCE_BLANKS) {
    QuoteState q = fresh();
    // After the swap in the first pass, out still holds the line from before it; without clearing,
    // the reduced text would be appended to that.
    out.clear();
    bool after = false;
    for (char c : line) {
      // A protected blank is copied as it is and clears after. Outside a quotation " \t " gives
      // one space: the first blank writes it, the other two find after set.
      if (track_quote(q, c) != 0 || high(c) || !blank(c)) {
        out += c;
        after = false;
      } else if (!after) {
        out += ' ';
        after = true;
      }
    }
    line.swap(out);
  }
  // Upper case runs before lower case, so with both flags "aBc" becomes "ABC" and ends as "abc".
  for (InstructionSet pass : {TO_UPPER, TO_LOWER}) {
    if (!(set & pass)) continue;
    QuoteState q = fresh();
    for (char& c : line) {
      if (track_quote(q, c) != 0) continue;
      if (pass == TO_UPPER && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (pass == TO_LOWER && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
  }
  return line;
}

TEST(TransformLine, AgreesWithTheRulesOnManyLines) {
  // The space is listed twice to make runs of blanks more frequent. The array has no terminating
  // zero, so sizeof counts just the characters listed.
  const char alphabet[] = {'a',  'z', 'A',    'Z',    ' ',  ' ', '\t',
                           '\'', '"', '\x80', '\xe1', '\r', '!'};
  unsigned seed = 12345;
  // The seed is fixed, so a failing line comes up again on the next run. The product wraps in
  // unsigned arithmetic, and the upper bits are used because the low bits of such a generator
  // repeat after short periods.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string line;
    // Lengths from 0 to 69 include empty lines, lines shorter than a chunk of 8 or a block of 16,
    // and lines that end partway through one.
    const std::size_t length = next() % 70;
    for (std::size_t i = 0; i < length; ++i) line += alphabet[next() % sizeof alphabet];
    const LineEnd line_end = next() % 2 ? LineEnd::kept : LineEnd::not_kept;
    // About a quarter of the file-mode lines get no LF, like the last line of a file that ends
    // without one.
    if (line_end == LineEnd::kept && next() % 4 != 0) line += '\n';
    // The seven flags fill the bits 0x01 to 0x40, so the values 0 to 127 are exactly their
    // combinations.
    const auto set = static_cast<InstructionSet>(next() % 128);
    EXPECT_EQ(transformed(line, set, line_end), reference(line, set, line_end))
        << "set " << set << " line '" << line << "'";
  }
}

}  // namespace
}  // namespace text
