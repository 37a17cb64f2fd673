/*
 * Checks the code page tables against three independent references: a hand-written picture of the
 * 437 screen, the system's iconv, and chosen bytes whose results are spelled out. The first tests
 * pin page 437; its glyphs then serve as the yardstick for the low half of every other page. The
 * EveryPage suite takes its parameters from the page table itself, so a page added there is tested
 * without a change here. Decoding is tested in both directions, from byte to glyph and from UTF-8
 * back to the byte.
 */
#include "code_page.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dostools {
namespace {

// Bound while statics are initialized; the pages it refers to are constexpr, so the order in which
// source files are initialized does not matter.
const CodePage& cp437 = default_code_page();

// The screen as it has always been drawn: the glyph of every byte in code page 437.
// clang-format off
constexpr std::array<std::string_view, CodePage::kBytes> kScreen437 = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",  // 0
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",  // 16
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",  // 32
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",  // 48
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",  // 64
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",  // 80
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",  // 96
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",  // 112
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",  // 128
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",  // 144
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",  // 160
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",  // 176
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",  // 192
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",  // 208
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",  // 224
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\xc2\xa0",  // 240
};
// clang-format on

TEST(CodePage437, DrawsEveryByteAsTheScreenAlwaysHas) {
  for (int b = 0; b < CodePage::kBytes; ++b) {
    EXPECT_EQ(cp437.glyph(static_cast<unsigned char>(b)), kScreen437[b]) << b;
  }
}

struct GlyphCase {
  unsigned char byte;
  const char* glyph;
};
// gtest finds this by argument-dependent lookup, so it must stay in the namespace of GlyphCase;
// without it a failing case would be printed as raw bytes.
void PrintTo(const GlyphCase& c, std::ostream* os) {
  *os << "byte " << int(c.byte);
}

class GlyphTest : public testing::TestWithParam<GlyphCase> {};

TEST_P(GlyphTest, IsTheCodePagePicture) {
  EXPECT_EQ(cp437.glyph(GetParam().byte), GetParam().glyph) << int(GetParam().byte);
}

// The cases sit around the borders where the source of the glyph changes: 0 and 1, 31 and 32, 126
// to 128, and the last byte, 255.
INSTANTIATE_TEST_SUITE_P(
    Glyphs, GlyphTest,
    testing::Values(GlyphCase{0, " "}, GlyphCase{1, "\u263a"}, GlyphCase{7, "\u2022"},
                    GlyphCase{10, "\u25d9"}, GlyphCase{13, "\u266a"}, GlyphCase{26, "\u2192"},
                    GlyphCase{27, "\u2190"}, GlyphCase{31, "\u25bc"}, GlyphCase{32, " "},
                    GlyphCase{'A', "A"}, GlyphCase{126, "~"}, GlyphCase{127, "\u2302"},
                    GlyphCase{128, "\u00c7"}, GlyphCase{129, "\u00fc"}, GlyphCase{158, "\u20a7"},
                    GlyphCase{176, "\u2591"}, GlyphCase{196, "\u2500"}, GlyphCase{219, "\u2588"},
                    GlyphCase{225, "\u00df"}, GlyphCase{249, "\u2219"}, GlyphCase{250, "\u00b7"},
                    GlyphCase{254, "\u25a0"}, GlyphCase{255, "\u00a0"}),
    [](const testing::TestParamInfo<GlyphCase>& info) {
      // The byte is promoted to int, so 'A' gives "Byte65". gtest needs these names to be unique
      // and made of letters, digits and underscores.
      return "Byte" + std::to_string(info.param.byte);
    });

TEST(Cp437, PrintableAsciiIsItselfAndEveryOtherGlyphIsOneDistinctNonAsciiCharacter) {
  std::set<std::string> seen;
  // Starts at 1 because bytes 0 and 32 both show a blank; from 0 on, the check for duplicates
  // would fail at 32.
  for (int b = 1; b < 256; ++b) {
    const std::string glyph(cp437.glyph(static_cast<unsigned char>(b)));
    if (b >= 32 && b <= 126) {
      EXPECT_EQ(glyph, std::string(1, static_cast<char>(b)));
    } else {
      // Two or three bytes of UTF-8 hold U+0080 to U+FFFF, so this rejects both an ASCII glyph and
      // a character beyond that range.
      EXPECT_GE(glyph.size(), 2u) << b;
      EXPECT_LE(glyph.size(), 3u) << b;
    }
    EXPECT_TRUE(seen.insert(glyph).second) << "duplicate glyph for " << b;
  }
}

TEST(Cp437, AppendsTheGlyphsOfAText) {
  std::string out = ">";
  // The length is given because the text holds a NUL: without it the string would end after the 6
  // bytes of the name. As a glyph the NUL comes out as a blank, hence the space before the "!".
  cp437.append_glyphs(std::string("M\x81ller\x00!", 8), out);
  EXPECT_EQ(out, ">M\u00fcller !");
}

using State = Utf8Character::State;

TEST(Cp437, EveryGlyphReadsBackAsItsByteAndEveryAsciiByteAsItself) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const std::string glyph(cp437.glyph(byte));
    // The "x" after a longer glyph shows that decoding stops at the character's end. A one-byte
    // glyph is replaced by the byte itself, which matters for byte 0: its glyph is a blank, and a
    // blank would read back as 32.
    const std::string text = glyph.size() > 1 ? glyph + "x" : std::string(1, char(byte));
    const Utf8Character read = cp437.decode_utf8(text);
    EXPECT_EQ(read.state, State::kByte) << b;
    EXPECT_EQ(read.byte, b) << b;
    EXPECT_EQ(read.length, glyph.size()) << b;
  }
}

// One text and what decode_utf8 must say of its start. length counts only with kByte and
// kNotInCodePage, byte only with kByte; elsewhere the table holds 0 as a filler that is not
// compared.
struct Utf8Case {
  const char* what;
  std::string text;
  State state;
  std::size_t length;
  unsigned char byte;
};
void PrintTo(const Utf8Case& c, std::ostream* os) {
  *os << c.what;
}

class Utf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, ReadsTheFirstCharacter) {
  const Utf8Character read = cp437.decode_utf8(GetParam().text);
  EXPECT_EQ(read.state, GetParam().state);
  if (read.state == State::kByte || read.state == State::kNotInCodePage) {
    EXPECT_EQ(read.length, GetParam().length);
  }
  if (read.state == State::kByte) {
    EXPECT_EQ(read.byte, GetParam().byte);
  }
}

// "ASCII" is followed by a stray \xff to show that only the first character is judged. \xe2\x94
// are the first two bytes of a three-byte character, so more input could complete it, whereas
// \xed\xa0\x80 would encode U+D800, which no further byte can make well-formed.
INSTANTIATE_TEST_SUITE_P(
    Characters, Utf8Test,
    testing::Values(Utf8Case{"e acute", "\u00e9!", State::kByte, 2, 130},
                    Utf8Case{"U diaeresis", "\u00dc", State::kByte, 2, 154},
                    Utf8Case{"one half", "\u00bd", State::kByte, 2, 171},
                    Utf8Case{"box line", "\u2500", State::kByte, 3, 196},
                    Utf8Case{"smiling face", "\u263a", State::kByte, 3, 1},
                    Utf8Case{"no-break space", "\u00a0", State::kByte, 2, 255},
                    Utf8Case{"euro sign", "\u20ac", State::kNotInCodePage, 3, 0},
                    Utf8Case{"capital E circumflex", "\u00ca", State::kNotInCodePage, 2, 0},
                    Utf8Case{"a four-byte character", "\U0001f600", State::kNotInCodePage, 4, 0},
                    Utf8Case{"ASCII", "x\xff", State::kByte, 1, 'x'},
                    Utf8Case{"a cut character", "\xe2\x94", State::kIncomplete, 0, 0},
                    Utf8Case{"a surrogate", "\xed\xa0\x80", State::kInvalid, 0, 0}),
    [](const testing::TestParamInfo<Utf8Case>& info) {
      std::string name;
      // Blanks and hyphens are not allowed in gtest names, so "e acute" becomes "e_acute". The
      // descriptions must be plain ASCII for isalnum and still differ after this replacement.
      for (char c : std::string(info.param.what)) name += std::isalnum(c) ? c : '_';
      return name;
    });

// --- Every page

std::vector<int> page_numbers() {
  std::vector<int> numbers;
  for (const CodePage& page : all_code_pages()) numbers.push_back(page.number());
  return numbers;
}

// What the system's iconv makes of one byte in the page, in UTF-8; no value when it has no
// conversion for the page.
std::optional<std::string> iconv_text(const CodePage& page, unsigned char byte) {
  // iconv_open needs a terminated string, and the view does not promise one: a name that fills all
  // 15 characters of its room has no NUL after it.
  const std::string name(page.iconv_name());
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  // iconv_open reports failure as -1 cast to iconv_t, not as null.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  // iconv moves these pointers on as it converts, so the arrays' starts stay available and out_at
  // - out is the length of the result.
  char* in_at = in;
  char* out_at = out;
  std::size_t in_left = 1;
  std::size_t out_left = sizeof out;
  const std::size_t done = iconv(cd, &in_at, &in_left, &out_at, &out_left);
  iconv_close(cd);
  // A byte iconv rejects gives a text that no single character equals, so the comparison fails
  // visibly; an empty optional is kept for a page iconv does not know at all.
  if (done == static_cast<std::size_t>(-1)) return std::string("(no conversion)");
  return std::string(out, static_cast<std::size_t>(out_at - out));
}

// The parameter is a page's number. It comes from the table, so the tests dereference
// find_code_page's result without a null check.
class EveryPage : public testing::TestWithParam<int> {};

TEST_P(EveryPage, DecodesEveryByteAsTheSystemsIconvDoes) {
  const CodePage& page = *find_code_page(GetParam());
  // One probe byte settles whether iconv knows the page; the loop below relies on that when it
  // dereferences each result.
  if (!iconv_text(page, 'A')) {
    GTEST_SKIP() << "iconv has no conversion from " << page.iconv_name() << " here";
  }
  for (int b = 0; b < CodePage::kBytes; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    EXPECT_EQ(std::string(page.text(byte)), *iconv_text(page, byte)) << page.number() << " " << b;
  }
}

// The high bytes are distinct characters past ASCII, so that a name's text can be told from
// another's and never holds a character that changes a host path; typed on a UTF-8 keyboard, each
// is its byte (also where a control byte's picture is the same character, as 850's pilcrow).
TEST_P(EveryPage, ShowsEachHighByteAsADistinctCharacterPastAscii) {
  const CodePage& page = *find_code_page(GetParam());
  std::set<std::string> seen;
  for (int b = 128; b < CodePage::kBytes; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    // The bound also shuts out the control characters U+0080 to U+009F.
    EXPECT_GE(page.code_point(byte), 0xa0u) << b;
    EXPECT_EQ(page.glyph(byte), page.text(byte)) << b;
    EXPECT_TRUE(seen.insert(std::string(page.text(byte))).second) << b;
    // Comparing the byte alone is enough, since it stays 0 when nothing is found and b starts at
    // 128. decode_utf8 searches from 128 upwards and wraps round, so the control byte 20 is tried
    // only at step 148, after all the high bytes.
    EXPECT_EQ(page.decode_utf8(page.text(byte)).byte, byte) << b;
  }
}

TEST_P(EveryPage, DrawsTheControlBytesAsTheIbmPicturesAndAsciiAsItself) {
  const CodePage& page = *find_code_page(GetParam());
  for (int b = 0; b < 128; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    // Glyph and text part ways here: byte 7 is drawn as a bullet but its text is still the byte 7.
    EXPECT_EQ(page.glyph(byte), cp437.glyph(byte)) << b;
    EXPECT_EQ(page.text(byte), std::string(1, static_cast<char>(b))) << b;
  }
}

// The letters whose counterpart is in the page change, both ways; the others stay.
TEST(CaseMap, ChangesTheCaseOfThePagesLetters) {
  struct Pair {
    int page;
    unsigned char lower;
    unsigned char upper;
  };
  const Pair pairs[] = {
      {437, 0x82, 0x90},  // é É
      {850, 0x82, 0x90},  // é É
      {850, 0xa0, 0xb5},  // á Á
      {437, 0x81, 0x9a},  // ü Ü
      {437, 0xa4, 0xa5},  // ñ Ñ
      {866, 0xa0, 0x80},  // а А
      {852, 0xa5, 0xa4},  // ą Ą
      {737, 0x98, 0x80},  // α Α
  };
  // Each pair is checked four ways: the letters map to each other, and a letter already in the
  // wanted case maps to itself.
  for (const Pair& p : pairs) {
    const CaseMap& map = find_code_page(p.page)->cases();
    EXPECT_EQ(map.upper[p.lower], p.upper) << p.page << " " << int(p.lower);
    EXPECT_EQ(map.lower[p.upper], p.lower) << p.page << " " << int(p.upper);
    EXPECT_EQ(map.upper[p.upper], p.upper);
    EXPECT_EQ(map.lower[p.lower], p.lower);
  }
  const CaseMap& cp437_cases = cp437.cases();
  // A letter without a counterpart in the page must map to itself, not to a letter that only looks
  // similar.
  EXPECT_EQ(cp437_cases.upper[0xa0], 0xa0) << "437 has no capital a with acute";
  EXPECT_EQ(cp437_cases.upper[0xe1], 0xe1) << "the sharp s has no single capital";
  EXPECT_EQ(cp437_cases.upper[0xb0], 0xb0) << "a box-drawing character has no case";
  for (unsigned c = 0; c < 128; ++c) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    EXPECT_EQ(cp437_cases.upper[c], lower ? c - 32 : c);
    EXPECT_EQ(cp437_cases.lower[c], upper ? c + 32 : c);
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, EveryPage, testing::ValuesIn(page_numbers()),
                         [](const testing::TestParamInfo<int>& info) {
                           return "Cp" + std::to_string(info.param);
                         });

// The list that messages, the help and the documents give is the table's, in ascending order.
TEST(CodePages, AreFoundByNumberAndListedInOrder) {
  std::string listed;
  int last = 0;
  for (const int number : page_numbers()) {
    // Strictly greater, so a number listed twice fails as well as one out of order.
    EXPECT_GT(number, last);
    EXPECT_EQ(find_code_page(number)->number(), number);
    listed += (listed.empty() ? "" : ", ") + std::to_string(number);
    last = number;
  }
  EXPECT_EQ(code_page_numbers(), listed);
  EXPECT_EQ(code_page_numbers().substr(0, 10), "437, 737, ");
  EXPECT_EQ(find_code_page(850)->number(), 850);
  EXPECT_EQ(find_code_page(1252), nullptr);
  EXPECT_EQ(find_code_page(0), nullptr);
  // Compares addresses: the default is the very page in the table, not an equal copy.
  EXPECT_EQ(&default_code_page(), find_code_page(437));
}

// A database of code page 850: its letters, as text and read back from a UTF-8 keyboard.
TEST(CodePages, Page850HasItsOwnLettersWhere437HasOthers) {
  const CodePage& cp850 = *find_code_page(850);
  // Five of the six bytes mean the same in both pages; only 0xd0 differs, an eth in 850 and a
  // box-drawing character in 437.
  const std::string bytes = "\x84\xe1\x90\xd0\xcd\xc9";
  EXPECT_EQ(cp850.text_of(bytes), "\u00e4\u00df\u00c9\u00f0\u2550\u2554");
  EXPECT_EQ(cp437.text_of(bytes), "\u00e4\u00df\u00c9\u2568\u2550\u2554");
  const Utf8Character eth = cp850.decode_utf8("\u00f0");
  EXPECT_EQ(eth.state, Utf8Character::State::kByte);
  EXPECT_EQ(eth.byte, 0xd0);
  EXPECT_EQ(cp437.decode_utf8("\u00f0").state, Utf8Character::State::kNotInCodePage);
}

TEST(CodePages, AppendTextTakesAsciiRunsWholeAndHighBytesByTheTable) {
  std::string out = ">";
  // The length 7 keeps the NUL in the text. append_text takes "ab" as a run, 0x80 from the table,
  // then the NUL and "c" as a second run, then 0xef and 0xff with an empty run between them.
  const std::string bytes(
      "ab\x80\0"
      "c\xef\xff",
      7);
  find_code_page(866)->append_text(bytes, out);
  // 11 bytes: the ">" already in out, which must survive, four ASCII bytes with the NUL among
  // them, and three characters of two bytes each.
  EXPECT_EQ(out, std::string(">ab\u0410\0"
                             "c\u044f\u00a0",
                             11));
}

}  // namespace
}  // namespace dostools
