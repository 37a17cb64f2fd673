/*
 * Checks KeyDecoder from two sides. The table cases feed a whole input through decode_all, which
 * plays the caller's part: decode, drop the used bytes, repeat until nothing is left, with no more
 * input promised. The single tests call decode directly where the split of input over reads
 * matters, and look at `used` as well as at the key. Together they cover code page and UTF-8
 * keyboards, with and without the joining of CR LF.
 */
#include "keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "test_support.h"

namespace mergeloom {
namespace {

using Kind = Key::Kind;
using testing_support::ch;
using testing_support::k;
using testing_support::NamedByWhat;

// Decodes a whole input that ends after its last byte.
std::vector<Key> decode_all(std::string_view bytes, bool crlf_is_one_enter,
                            KeyboardEncoding encoding = KeyboardEncoding::kCodePageBytes) {
  // One decoder serves the whole input, because the memory of a CR has to last from one call to
  // the next.
  KeyDecoder decoder(crlf_is_one_enter, encoding);
  std::vector<Key> keys;
  // The loop ends because, with no more to follow, decode takes at least one byte of a buffer that
  // is not empty.
  while (!bytes.empty()) {
    std::size_t used = 0;
    auto key = decoder.decode(bytes, false, used);
    bytes.remove_prefix(used);
    // A call can take a byte and still give no key: in "\r\r\n" the last call skips the LF and
    // finds nothing behind it.
    if (key) keys.push_back(*key);
  }
  return keys;
}

// One row of a table: the input, and the keys expected from it in order. `what` names the case in
// the output.
struct DecodeCase {
  const char* what;
  std::string bytes;
  std::vector<Key> keys;
};
void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.what;
}

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, GivesTheKeys) {
  // CR LF counts as one Enter in this whole table, which the Enter cases rely on.
  EXPECT_EQ(decode_all(GetParam().bytes, true), GetParam().keys) << GetParam().what;
}

// The cases with a cut or broken sequence show that only the ESC is taken as the Esc key. In
// "\x1b[2\r" the CR can be neither parameter nor final byte, so '[', '2' and Enter follow as keys
// of their own.
INSTANTIATE_TEST_SUITE_P(
    Keys, DecodeTest,
    testing::Values(
        DecodeCase{"characters", "aZ 9", {ch('a'), ch('Z'), ch(' '), ch('9')}},
        DecodeCase{
            "high and control bytes", "\x82\xff\t\x01", {ch(0x82), ch(0xff), ch('\t'), ch(1)}},
        DecodeCase{"NUL", std::string(1, '\0'), {ch(0)}},
        DecodeCase{"CR, LF and CR LF are one Enter each",
                   "a\rb\nc\r\nd",
                   {ch('a'), k(Kind::kEnter), ch('b'), k(Kind::kEnter), ch('c'), k(Kind::kEnter),
                    ch('d')}},
        DecodeCase{"LF CR is two", "\n\r", {k(Kind::kEnter), k(Kind::kEnter)}},
        DecodeCase{"CR CR LF is two", "\r\r\n", {k(Kind::kEnter), k(Kind::kEnter)}},
        DecodeCase{"CR LF LF is two", "\r\n\n", {k(Kind::kEnter), k(Kind::kEnter)}},
        DecodeCase{"Backspace as DEL and BS", "\x7f\b", {k(Kind::kBackspace), k(Kind::kBackspace)}},
        DecodeCase{"Ctrl-C is Break", "a\x03", {ch('a'), k(Kind::kBreak)}},
        DecodeCase{"arrows",
                   "\x1b[D\x1b[C\x1bOD\x1bOC",
                   {k(Kind::kLeft), k(Kind::kRight), k(Kind::kLeft), k(Kind::kRight)}},
        DecodeCase{"Home", "\x1b[H\x1bOH\x1b[1~", {k(Kind::kHome), k(Kind::kHome), k(Kind::kHome)}},
        DecodeCase{"End", "\x1b[F\x1bOF\x1b[4~", {k(Kind::kEnd), k(Kind::kEnd), k(Kind::kEnd)}},
        DecodeCase{"Insert and Delete", "\x1b[2~\x1b[3~", {k(Kind::kInsert), k(Kind::kDelete)}},
        DecodeCase{
            "other sequences give no character",
            "\x1b[A\x1b[15~\x1bOP\x1b[1;5D\x1b[3;2~",
            {k(Kind::kOther), k(Kind::kOther), k(Kind::kOther), k(Kind::kOther), k(Kind::kOther)}},
        DecodeCase{"function keys of the Linux console",
                   "\x1b[[A\x1b[[E",
                   {k(Kind::kOther), k(Kind::kOther)}},
        DecodeCase{
            "ESC and two brackets at the end", "\x1b[[", {k(Kind::kEscape), ch('['), ch('[')}},
        DecodeCase{"ESC and another byte", "\x1bx", {k(Kind::kEscape), ch('x')}},
        DecodeCase{"ESC ESC [ D", "\x1b\x1b[D", {k(Kind::kEscape), k(Kind::kLeft)}},
        DecodeCase{"ESC then Enter", "\x1b\r", {k(Kind::kEscape), k(Kind::kEnter)}},
        DecodeCase{"ESC at the end", "a\x1b", {ch('a'), k(Kind::kEscape)}},
        DecodeCase{"a cut sequence at the end", "\x1b[2", {k(Kind::kEscape), ch('['), ch('2')}},
        DecodeCase{"ESC O at the end", "\x1bO", {k(Kind::kEscape), ch('O')}},
        DecodeCase{
            "a broken sequence", "\x1b[2\r", {k(Kind::kEscape), ch('['), ch('2'), k(Kind::kEnter)}},
        DecodeCase{"ESC O and a byte that ends no sequence",
                   "\x1bO\x01",
                   {k(Kind::kEscape), ch('O'), ch(1)}}),
    NamedByWhat());

// From a UTF-8 keyboard.
std::vector<Key> decode_all_utf8(std::string_view bytes) {
  return decode_all(bytes, false, KeyboardEncoding::kUtf8);
}

class Utf8DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8DecodeTest, GivesTheKeys) {
  EXPECT_EQ(decode_all_utf8(GetParam().bytes), GetParam().keys) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Utf8Keys, Utf8DecodeTest,
    testing::Values(DecodeCase{"letters of the code page",
                               "M\u00fcller \u00e9\u00dc",
                               {ch('M'), ch(129), ch('l'), ch('l'), ch('e'), ch('r'), ch(' '),
                                ch(130), ch(154)}},
                    DecodeCase{"signs and lines", "\u00bd\u2500\u263a", {ch(171), ch(196), ch(1)}},
                    DecodeCase{"a character the code page lacks",
                               "a\u20ac\U0001f600b",
                               {ch('a'), k(Kind::kOther), k(Kind::kOther), ch('b')}},
                    DecodeCase{"bytes that are not UTF-8",
                               "\xc3x\x82\xff\xe2\x94",
                               {ch(0xc3), ch('x'), ch(0x82), ch(0xff), ch(0xe2), ch(0x94)}},
                    DecodeCase{
                        "keys around characters",
                        "\u00e9\r\x1b[D\u00e9\x7f",
                        {ch(130), k(Kind::kEnter), k(Kind::kLeft), ch(130), k(Kind::kBackspace)}}),
    NamedByWhat());

// Uses a page other than the default, to show that the decoder converts with the page it was
// given.
TEST(KeyDecoder, AUtf8KeyboardTypesTheBytesOfTheCodePage) {
  KeyDecoder decoder(false, KeyboardEncoding::kUtf8, *find_code_page(850));
  const std::string typed = "\u00f0\u00e4\u2550\u00a4";
  std::vector<Key> keys;
  for (std::string_view bytes = typed; !bytes.empty();) {
    std::size_t used = 0;
    // The result can be dereferenced unchecked: CR LF joining is off and no more input is
    // promised, so a buffer that is not empty gives a key.
    keys.push_back(*decoder.decode(bytes, false, used));
    bytes.remove_prefix(used);
  }
  EXPECT_EQ(keys, (std::vector<Key>{ch(0xd0), ch(0x84), ch(0xcd), ch(0xcf)}));
}

TEST(KeyDecoder, ACodePageKeyboardTakesUtf8ByteByByte) {
  // The encoding defaults to code page bytes, so the two UTF-8 bytes of the letter are two
  // separate characters.
  EXPECT_EQ(decode_all("\u00e9", false), (std::vector<Key>{ch(0xc3), ch(0xa9)}));
}

TEST(KeyDecoder, WaitsForTheRestOfAUtf8CharacterWhenMoreMayFollow) {
  KeyDecoder decoder(false, KeyboardEncoding::kUtf8);
  // Starts at a value no call here would give, so that the checks for 0 prove decode resets it.
  std::size_t used = 99;
  // The parts are unrelated beginnings given to the same decoder. None may leave anything behind,
  // since unfinished bytes belong to the caller.
  for (std::string_view part : {"\xc3", "\xe2\x94", "\xf0\x9f\x98"}) {
    EXPECT_FALSE(decoder.decode(part, true, used)) << part;
    EXPECT_EQ(used, 0u);
  }
  // The character is passed again from its first byte, now complete. Three bytes are used and the
  // z stays for the next call.
  EXPECT_EQ(decoder.decode("\xe2\x94\x80z", true, used), ch(196));
  EXPECT_EQ(used, 3u);
}

TEST(KeyDecoder, LineFeedAfterCarriageReturnIsAKeyOfItsOwnWithoutTheOption) {
  EXPECT_EQ(decode_all("\r\n", false), (std::vector<Key>{k(Kind::kEnter), k(Kind::kEnter)}));
}

TEST(KeyDecoder, WaitsForTheRestOfASequenceWhenMoreMayFollow) {
  KeyDecoder decoder;
  std::size_t used = 99;
  // The last part is the start of a Linux console function key: its second '[' must not be taken
  // for the end of the sequence.
  for (std::string_view part : {"\x1b", "\x1b[", "\x1b[3", "\x1bO", "\x1b[["}) {
    EXPECT_FALSE(decoder.decode(part, true, used)) << part;
    EXPECT_EQ(used, 0u);
  }
  EXPECT_FALSE(decoder.decode("", true, used));
  // Even with more input possible, a finished sequence is returned at once: four bytes make
  // Delete, and the x is left over.
  auto key = decoder.decode("\x1b[3~x", true, used);
  ASSERT_TRUE(key);
  EXPECT_EQ(*key, k(Kind::kDelete));
  EXPECT_EQ(used, 4u);
}

TEST(KeyDecoder, SkipsTheLineFeedOfACrLfSplitAcrossReads) {
  KeyDecoder decoder(true);
  std::size_t used = 0;
  EXPECT_EQ(decoder.decode("\r", true, used), k(Kind::kEnter));
  // An empty read between the CR and its LF must not make the decoder forget the CR.
  EXPECT_FALSE(decoder.decode("", true, used));
  auto key = decoder.decode("\nz", true, used);
  EXPECT_EQ(key, ch('z'));
  // The count covers the skipped LF and the z, so a caller that drops `used` bytes does not meet
  // the LF again.
  EXPECT_EQ(used, 2u);
}

TEST(KeyDecoder, AnOverlongSequenceIsEscapeThenItsBytes) {
  // These are 23 bytes, with the '~' beyond the 16 that a sequence may have. The match fails
  // although a final byte does come, and the ESC followed by 22 single characters makes 23 keys.
  const std::string bytes = "\x1b[" + std::string(20, '1') + "~";
  auto keys = decode_all(bytes, false);
  ASSERT_EQ(keys.size(), bytes.size());
  EXPECT_EQ(keys[0], k(Kind::kEscape));
  EXPECT_EQ(keys[1], ch('['));
}

}  // namespace
}  // namespace mergeloom
