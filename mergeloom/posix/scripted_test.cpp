/*
 * Runs ScriptedConsole over real pipes and temporary files, in both directions: input bytes become
 * keys through read_key, and the screen becomes printouts through wait_begins and program_ends.
 * Tests that only read keys pass standard output, since read_key prints nothing, and tests that
 * only print pass standard input, which they never read. Closing the write end of a pipe makes the
 * end of the input, and where timing matters a second thread plays the peer.
 */
#include "scripted.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "screen.h"
#include "test_support.h"

namespace mergeloom {
namespace {

using Kind = Key::Kind;
using testing_support::ch;
using testing_support::k;

// A pipe whose ends are closed when the test ends.
struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int fds[2];
    // When no pipe can be had both ends stay -1, and the first send fails its assertion.
    if (::pipe(fds) == 0) {
      read_end = fds[0];
      write_end = fds[1];
    }
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  void send(std::string_view bytes) const {
    ASSERT_EQ(::write(write_end, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  void close_read() { testing_support::close_once(read_end); }
  void close_write() { testing_support::close_once(write_end); }
};

// Everything written to a temporary file so far.
std::string contents(std::FILE* file) {
  std::string out;
  // The console writes through the descriptor under this stream, which leaves the file offset
  // behind the printouts; reading has to start over from 0.
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) out += static_cast<char>(c);
  return out;
}

// Asks for exactly `count` keys. With too few bytes and the input still open this would wait
// forever, so callers close the write end first.
std::vector<Key> read_keys(ScriptedConsole& console, std::size_t count) {
  std::vector<Key> keys;
  for (std::size_t i = 0; i < count; ++i) keys.push_back(console.read_key());
  return keys;
}

TEST(ScriptedConsole, KeysAreTheBytesOfTheInputAndItsEndIsBreak) {
  Screen screen;
  Pipe input;
  // CR LF is one Enter and the lone CR a second; ESC [ D is Left, but ESC x is Escape and then x.
  // Byte 0x03 is a Break that does not end the input, as z still follows. The last ESC, cut off by
  // the end, is Escape.
  input.send("ab\r\n\r\x1b[D\x1bx\x82\x03z\x1b");
  input.close_write();
  ScriptedConsole console(screen, input.read_end, STDOUT_FILENO);
  EXPECT_EQ(read_keys(console, 12),
            (std::vector<Key>{ch('a'), ch('b'), k(Kind::kEnter), k(Kind::kEnter), k(Kind::kLeft),
                              k(Kind::kEscape), ch('x'), ch(0x82), k(Kind::kBreak), ch('z'),
                              k(Kind::kEscape), k(Kind::kBreak)}));
  EXPECT_EQ(console.read_key(), k(Kind::kBreak));
}

TEST(ScriptedConsole, TakesItsBytesAsTheyAreWhateverTheLocale) {
  const char* const old_locale = std::getenv("LC_ALL");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old_locale ? old_locale : "";
  ::setenv("LC_ALL", "C.UTF-8", 1);
  Screen screen;
  Pipe input;
  // One letter in UTF-8, yet two keys: scripted input is not decoded by the locale.
  input.send("\xc3\xa9");
  input.close_write();
  ScriptedConsole console(screen, input.read_end, STDOUT_FILENO);
  EXPECT_EQ(read_keys(console, 2), (std::vector<Key>{ch(0xc3), ch(0xa9)}));
  if (old_locale) {
    ::setenv("LC_ALL", saved.c_str(), 1);
  } else {
    ::unsetenv("LC_ALL");
  }
}

TEST(ScriptedConsole, ReadsAnInputLargerThanOneBlock) {
  Screen screen;
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  // These 200002 bytes take at least four reads of 64 KiB (65536 bytes), so keys must carry on
  // across block ends.
  const std::string typed = std::string(200000, 'q') + "\r\n";
  std::fputs(typed.c_str(), file);
  // The console reads the descriptor, not the stream: the bytes must leave the stream's buffer and
  // the offset return to 0.
  std::fflush(file);
  std::rewind(file);
  ScriptedConsole console(screen, fileno(file), STDOUT_FILENO);
  std::size_t letters = 0;
  Key key;
  while ((key = console.read_key()) == ch('q')) ++letters;
  EXPECT_EQ(letters, 200000u);
  EXPECT_EQ(key, k(Kind::kEnter));
  EXPECT_EQ(console.read_key(), k(Kind::kBreak));
  std::fclose(file);
}

TEST(ScriptedConsole, ASequenceSentInPiecesIsOneKey) {
  Screen screen;
  Pipe input;
  ScriptedConsole console(screen, input.read_end, STDOUT_FILENO);
  std::thread sender([&] {
    input.send("\x1b[");
    // Far shorter than the 250 ms that fill waits for the rest of a sequence, so the pieces still
    // join.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    input.send("3~");
  });
  EXPECT_EQ(console.read_key(), k(Kind::kDelete));
  sender.join();
}

TEST(ScriptedConsole, AnEscapeWithNothingAfterItIsEscWhileTheInputStaysOpen) {
  Screen screen;
  Pipe input;
  ScriptedConsole console(screen, input.read_end, STDOUT_FILENO);
  input.send("\x1b");
  EXPECT_EQ(console.read_key(), k(Kind::kEscape));
  // Sent only after the wait ran out and Escape was returned, so these bytes no longer complete a
  // cursor key and come as two characters.
  input.send("[C");
  EXPECT_EQ(console.read_key(), ch('['));
  EXPECT_EQ(console.read_key(), ch('C'));
}

TEST(ScriptedConsole, NonBlockingDescriptorsAreWaitedOnAndOnlyTheirEndIsBreak) {
  Screen screen;
  Pipe input;
  Pipe output;
  // Each end of a pipe has its own flags, so the peer's read of the output still blocks.
  for (int fd : {input.read_end, output.write_end}) {
    ASSERT_EQ(::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
  }
  // A pipe holds some 64 KiB: these printouts fill it long before the reader starts.
  constexpr int kPrintouts = 200;
  std::string printed;
  std::thread peer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    input.send("x");
    char block[4096];
    ssize_t n;
    while ((n = ::read(output.read_end, block, sizeof block)) > 0) printed.append(block, n);
  });
  ScriptedConsole console(screen, input.read_end, output.write_end);
  EXPECT_EQ(console.read_key(), ch('x')) << "nothing there yet is not the end";
  for (int row = 1; row <= kScreenRows; ++row) {
    screen.locate(row, 1);
    screen.print(std::string(kScreenColumns - 1, 'r'));
  }
  // Each printout is 2 bytes and 25 rows of 79 letters and a line end, 2002 in all; 200 of them
  // far exceed what the pipe holds, so writes must wait for room.
  for (int i = 0; i < kPrintouts; ++i) console.wait_begins();
  // The peer's loop ends only when the write end is closed, so joining before this would hang.
  output.close_write();
  peer.join();
  EXPECT_EQ(printed.size(), kPrintouts * screen_printout(screen).size()) << "no printout cut";
  input.close_write();
  EXPECT_EQ(console.read_key(), k(Kind::kBreak));
}

TEST(ScriptedConsole, PrintsTheWholeScreenAtEveryWaitAndAtTheEnd) {
  Screen screen;
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ScriptedConsole console(screen, STDIN_FILENO, fileno(out));
  screen.print("M\x81ller  ");
  screen.locate(25, 77);
  // The length is given because the zero byte would otherwise end the string; it is printed as a
  // blank.
  screen.print(std::string("\x01\x00z", 3));
  console.wait_begins();
  screen.clear();
  console.program_ends();
  const std::string first =
      "\f\nM\u00fcller\n" + std::string(23, '\n') + std::string(76, ' ') + "\u263a z\n";
  const std::string second = "\f\n" + std::string(25, '\n');
  EXPECT_EQ(contents(out), first + second);
  std::fclose(out);
}

TEST(ScriptedConsole, PrintsTheGlyphsOfItsCodePage) {
  Screen screen;
  // The first two bytes are drawn differently by the two code pages, while 0x14 is the same sign
  // in both.
  screen.print("\xd0\x9d\x14");
  const std::string cp850 = screen_printout(screen, *find_code_page(850));
  EXPECT_TRUE(cp850.starts_with("\f\n\u00f0\u00d8\u00b6\n")) << cp850;
  const std::string cp437 = screen_printout(screen);
  EXPECT_TRUE(cp437.starts_with("\f\n\u2568\u00a5\u00b6\n")) << cp437;
}

TEST(ScriptedConsole, AClosedOutputDoesNotStopTheProgram) {
  Screen screen;
  Pipe output;
  output.close_read();
  // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process; ignored,
  // the write merely fails and print_screen drops the result.
  signal(SIGPIPE, SIG_IGN);
  ScriptedConsole console(screen, STDIN_FILENO, output.write_end);
  console.wait_begins();
  console.program_ends();
  signal(SIGPIPE, SIG_DFL);
  SUCCEED();
}

}  // namespace
}  // namespace mergeloom
