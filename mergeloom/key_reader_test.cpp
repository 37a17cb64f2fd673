/*
 * Plays scripted arrivals of bytes, silence and end of input to a KeyReader and checks both the
 * keys it gives and the kind of wait it asks for before each arrival. read_all stands in for the
 * console's loop: it takes keys until there are none, stops if the input has ended, and otherwise
 * notes the wait and feeds the next arrival. No real time passes, since a timeout is just another
 * arrival. The last test calls the reader directly to check take_break.
 */
#include "key_reader.h"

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

// What arrives at a console, one event after another: bytes, a wait in which nothing came, or
// the end of the input.
struct Arrival {
  enum class What { kBytes, kNothingInTime, kEnd } what;
  std::string bytes;
};
Arrival bytes(std::string text) {
  return {Arrival::What::kBytes, std::move(text)};
}
// The bytes of this event and of kEnd are not looked at by read_all.
const Arrival kQuiet{Arrival::What::kNothingInTime, {}};
const Arrival kEnd{Arrival::What::kEnd, {}};

// Reads keys as a console does, taking the next arrival whenever the reader wants more; notes
// whether each wait was the short one for the rest of a key. The end of the arrivals is the end
// of the input.
struct Reading {
  std::vector<Key> keys;
  std::vector<bool> short_waits;
};
Reading read_all(const std::vector<Arrival>& arrivals, bool crlf_is_one_enter = false,
                 KeyboardEncoding encoding = KeyboardEncoding::kCodePageBytes) {
  KeyReader reader(crlf_is_one_enter, encoding);
  Reading reading;
  std::size_t next = 0;
  for (;;) {
    // Every key in hand is taken before a wait is noted, so one block can give many keys and still
    // add a single entry to short_waits.
    if (const std::optional<Key> key = reader.next()) {
      reading.keys.push_back(*key);
      continue;
    }
    // Asked only after next() gave nothing; the input can have ended while keys are still in hand.
    if (reader.ended()) return reading;
    reading.short_waits.push_back(reader.waiting_for_rest());
    // Once the script runs out, kEnd is supplied, so the cases need not list it and the loop comes
    // to an end.
    const Arrival arrival = next < arrivals.size() ? arrivals[next++] : kEnd;
    switch (arrival.what) {
      case Arrival::What::kBytes:
        reader.add(arrival.bytes);
        break;
      case Arrival::What::kNothingInTime:
        reader.nothing_came();
        break;
      case Arrival::What::kEnd:
        reader.end();
        break;
    }
  }
}

// short_waits has one entry more than arrivals, for the wait answered by the final end. The first
// entry is false, since nothing is in hand before the first arrival.
struct ReadCase {
  const char* what;
  std::vector<Arrival> arrivals;
  bool crlf_is_one_enter;
  KeyboardEncoding encoding;
  std::vector<Key> keys;
  std::vector<bool> short_waits;
};
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.what;
}

class KeyReaderTest : public testing::TestWithParam<ReadCase> {};

TEST_P(KeyReaderTest, GivesTheKeysAndWaitsShortlyOnlyForTheRestOfAKey) {
  const ReadCase& c = GetParam();
  const Reading reading = read_all(c.arrivals, c.crlf_is_one_enter, c.encoding);
  EXPECT_EQ(reading.keys, c.keys);
  EXPECT_EQ(reading.short_waits, c.short_waits);
}

// The keyboard's encoding, not to be confused with Arrival::What::kBytes, which is scoped to its
// own enum.
constexpr auto kBytes = KeyboardEncoding::kCodePageBytes;
constexpr auto kUtf8 = KeyboardEncoding::kUtf8;

// In the case of pieces the reader holds ESC, then ESC [, before two waits, so those are the short
// ones; D completes Left and x follows as its own key. A quiet wait instead settles the ESC as
// Esc, and a later [D is two plain characters. C3 A9 is é, expected as character 130. In the CR LF
// case Enter comes at the CR without a short wait, and the LF that opens the next block adds no
// key.
INSTANTIATE_TEST_SUITE_P(
    KeyReader, KeyReaderTest,
    testing::Values(ReadCase{"keys in one block, then the end",
                             {bytes("ab\r")},
                             false,
                             kBytes,
                             {ch('a'), ch('b'), k(Kind::kEnter)},
                             {false, false}},
                    ReadCase{"a sequence in pieces is one key",
                             {bytes("\x1b"), bytes("["), bytes("Dx")},
                             false,
                             kBytes,
                             {k(Kind::kLeft), ch('x')},
                             {false, true, true, false}},
                    ReadCase{"an ESC with nothing after it in time is Esc, the bytes after it keys",
                             {bytes("\x1b"), kQuiet, bytes("[D")},
                             false,
                             kBytes,
                             {k(Kind::kEscape), ch('['), ch('D')},
                             {false, true, false, false}},
                    ReadCase{"a cut sequence at the end of the input is Esc and its bytes",
                             {bytes("\x1b[")},
                             false,
                             kBytes,
                             {k(Kind::kEscape), ch('[')},
                             {false, true}},
                    ReadCase{"after a quiet wait the next key may come in pieces again",
                             {bytes("\x1b"), kQuiet, bytes("\x1b"), bytes("[C")},
                             false,
                             kBytes,
                             {k(Kind::kEscape), k(Kind::kRight)},
                             {false, true, false, true, false}},
                    ReadCase{"a UTF-8 character in pieces is one key",
                             {bytes("\xc3"), bytes("\xa9")},
                             false,
                             kUtf8,
                             {ch(130)},
                             {false, true, false}},
                    ReadCase{"CR LF split across blocks is one Enter where it is asked for",
                             {bytes("a\r"), bytes("\nb")},
                             true,
                             kBytes,
                             {ch('a'), k(Kind::kEnter), ch('b')},
                             {false, false, false}},
                    ReadCase{"a long input typed ahead",
                             {bytes(std::string(5000, 'z') + "\x1b[3~")},
                             false,
                             kBytes,
                             [] {
                               // 5000 typed characters and one Delete from a single block: 5001
                               // keys but only two waits, the one before the block and the one
                               // before the end.
                               std::vector<Key> keys(5000, ch('z'));
                               keys.push_back(k(Kind::kDelete));
                               return keys;
                             }(),
                             {false, false}}),
    NamedByWhat());

TEST(KeyReader, TakesABreakHeldBackAmongTheBytesAndDropsThemAll) {
  KeyReader reader;
  reader.add("ab");
  // No Ctrl-C yet, so the answer is false and the two bytes stay in hand.
  EXPECT_FALSE(reader.take_break());
  // The literal is split because d is a hexadecimal digit and would otherwise be read as part of
  // the \x03 escape.
  reader.add(
      "c\x03"
      "d");
  EXPECT_TRUE(reader.take_break());
  // The bytes on both sides of the Ctrl-C are gone, as is the Ctrl-C itself, so no key is left.
  EXPECT_FALSE(reader.next());
  // The reader goes on working after a break: new bytes are decoded as usual.
  reader.add("e");
  EXPECT_EQ(reader.next(), ch('e'));
}

}  // namespace
}  // namespace mergeloom
