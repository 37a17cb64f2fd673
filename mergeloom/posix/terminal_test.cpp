// The terminal console on a pseudo-terminal of its own: the modes it takes and gives back, the
// keys it reads, and how much it draws during long output.
#include "terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "screen.h"

namespace mergeloom {
namespace {

using Kind = Key::Kind;

// A pseudo-terminal whose other side is read all the time, so that drawing never blocks.
class PseudoTerminal {
 public:
  // On failure terminal_ stays -1 and no reader thread starts, which the tests take as the sign to
  // skip. O_NOCTTY keeps the pair from becoming the test program's controlling terminal.
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    terminal_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    reader_ = std::thread([this] { drain(); });
  }
  // The reader is stopped and joined before the descriptors close, because drain() polls and reads
  // master_ until it sees stop_.
  ~PseudoTerminal() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (terminal_ >= 0) ::close(terminal_);
    if (master_ >= 0) ::close(master_);
  }
  int terminal() const { return terminal_; }
  // A failed ASSERT leaves only this function; the test that called it goes on.
  void type(std::string_view keys) const {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
  }
  // A test that never calls this keeps the size a new pseudo-terminal has, on Linux 0 by 0, which
  // the size cases below expect to count as large enough.
  void set_size(int columns, int rows) const {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(master_, TIOCSWINSZ, &size);
  }
  // Everything drawn so far, once the terminal has been quiet for a moment.
  std::string drawn() {
    // Sleeps before taking the lock: holding it meanwhile would keep drain() from appending what
    // is still on its way.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard lock(mutex_);
    return drawn_;
  }

 private:
  void drain() {
    char block[65536];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      // The 20 ms limit lets the loop look at stop_ again when nothing is drawn; an endless wait
      // could hang the join in the destructor.
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::read(master_, block, sizeof block);
      if (n <= 0) continue;
      std::lock_guard lock(mutex_);
      drawn_.append(block, static_cast<std::size_t>(n));
    }
  }

  int master_ = -1;
  int terminal_ = -1;
  std::atomic<bool> stop_ = false;
  // Guards drawn_, which the reader thread appends to while a test copies it.
  std::mutex mutex_;
  std::string drawn_;
  std::thread reader_;
};

// Compares the four flag words and every control character, but not the line speeds.
bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

class TerminalConsoleTest : public testing::Test {
 protected:
  void SetUp() override {
    if (pty_.terminal() < 0) GTEST_SKIP() << "no pseudo-terminal to be had";
    // Taken before any console exists, so that it holds the modes to be given back.
    ASSERT_EQ(::tcgetattr(pty_.terminal(), &before_), 0);
  }
  termios modes() const {
    termios now{};
    ::tcgetattr(pty_.terminal(), &now);
    return now;
  }

  PseudoTerminal pty_;
  Screen screen_;
  termios before_{};
};

TEST_F(TerminalConsoleTest, TakesTheTerminalRawAndGivesItBackAsItWas) {
  {
    TerminalConsole console(screen_, pty_.terminal(), pty_.terminal());
    const termios raw = modes();
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO));
    EXPECT_FALSE(raw.c_iflag & (ICRNL | IXON));
    EXPECT_TRUE(raw.c_lflag & ISIG) << "the stop key still stops";
    EXPECT_EQ(raw.c_cc[VINTR], _POSIX_VDISABLE) << "Ctrl-C comes as a byte";
    screen_.print("hello");
    console.wait_begins();
  }
  EXPECT_TRUE(same_modes(modes(), before_));
  const std::string drawn = pty_.drawn();
  // Mode 7 is automatic wrapping and mode 25 the cursor's visibility: wrapping goes off first, and
  // the end resets the attributes, then turns wrapping and the cursor on again.
  EXPECT_TRUE(drawn.starts_with("\x1b[?7l")) << drawn;
  EXPECT_NE(drawn.find("hello"), std::string::npos);
  EXPECT_TRUE(drawn.ends_with("\x1b[0m\x1b[?7h\x1b[?25h")) << drawn;
}

TEST_F(TerminalConsoleTest, ReadsTheKeysAsTyped) {
  TerminalConsole console(screen_, pty_.terminal(), pty_.terminal());
  // Eight keys in one write: CR and LF each give Enter, ESC [ D is Left, ESC O H is Home, 0x7f is
  // Backspace, and ESC [ 15 ~ must be swallowed whole as one kOther. The keyboard encoding is the
  // default, so it follows the locale the test runs under.
  pty_.type("a\x82\r\n\x1b[D\x1bOH\x7f\x1b[15~");
  const std::vector<Key> expected = {
      {Kind::kCharacter, 'a'}, {Kind::kCharacter, 0x82}, {Kind::kEnter, 0},     {Kind::kEnter, 0},
      {Kind::kLeft, 0},        {Kind::kHome, 0},         {Kind::kBackspace, 0}, {Kind::kOther, 0}};
  for (const Key& key : expected) EXPECT_EQ(console.read_key(), key);
  // Typed only after the earlier keys are read, with nothing behind it that could make it the
  // start of a sequence.
  pty_.type("\x1b");
  EXPECT_EQ(console.read_key(), (Key{Kind::kEscape, 0})) << "Esc alone, after a short wait";
  pty_.type("\x03");
  EXPECT_EQ(console.read_key(), (Key{Kind::kBreak, 0}));
}

TEST_F(TerminalConsoleTest, AUtf8KeyboardGivesTheCodePageByteOfEachCharacter) {
  TerminalConsole console(screen_, pty_.terminal(), pty_.terminal(), KeyboardEncoding::kUtf8);
  // The first two characters have a byte in the code page (130 and 154), while the euro sign has
  // none and gives kOther. The lone 0xc3 begins a two-byte character that the x cannot complete,
  // so both come through as they are.
  pty_.type("\u00e9\u00dc\u20ac\xc3x");
  const std::vector<Key> expected = {{Kind::kCharacter, 130},
                                     {Kind::kCharacter, 154},
                                     {Kind::kOther, 0},
                                     {Kind::kCharacter, 0xc3},
                                     {Kind::kCharacter, 'x'}};
  for (const Key& key : expected) EXPECT_EQ(console.read_key(), key);
}

TEST_F(TerminalConsoleTest, WhileTooSmallTheNoticeStandsAndTheKeysWaitForTheScreen) {
  pty_.set_size(80, 25);
  TerminalConsole console(screen_, pty_.terminal(), pty_.terminal());
  screen_.print("the screen");
  console.wait_begins();
  // The size is set before the signal is raised, so the new one is there to be read when the
  // signal is handled. raise() returns after the handler has run in this thread.
  const auto resize = [&](int columns, int rows) {
    pty_.set_size(columns, rows);
    ::raise(SIGWINCH);  // the pseudo-terminal is no controlling terminal: no signal of its own
  };
  resize(60, 20);
  // Measured after the resize, so the notice has to be among the bytes that come from
  // screen_changed() on.
  const std::size_t before_notice = pty_.drawn().size();
  screen_.print(" changed");
  console.screen_changed();  // long output while the terminal is too small
  const std::string during = pty_.drawn().substr(before_notice);
  EXPECT_NE(during.find("this one is 60x20"), std::string::npos) << during;
  EXPECT_EQ(during.find("changed"), std::string::npos) << "nothing drawn over the notice";

  // read_key() is expected to block, so it runs in a thread of its own. The later SIGWINCH is
  // raised in the test's thread and does not interrupt the reader's wait; the reader must notice
  // the new size all the same.
  auto key = std::async(std::launch::async, [&] { return console.read_key(); });
  pty_.type("ab");
  EXPECT_EQ(key.wait_for(std::chrono::milliseconds(600)), std::future_status::timeout)
      << "no key while the screen cannot be seen";
  const std::size_t before_return = pty_.drawn().size();
  resize(80, 25);
  // get() also waits for the other thread's read_key() to return before this thread reads the next
  // key.
  EXPECT_EQ(key.get(), (Key{Kind::kCharacter, 'a'})) << "the keys typed meanwhile are kept";
  EXPECT_EQ(console.read_key(), (Key{Kind::kCharacter, 'b'}));
  const std::string after = pty_.drawn().substr(before_return);
  EXPECT_NE(after.find("\x1b[2J"), std::string::npos) << after;
  // The text comes from two separate prints, so drawing only the change would give " changed"
  // without the words before it.
  EXPECT_NE(after.find("the screen changed"), std::string::npos) << "the whole screen again";

  resize(40, 10);
  // Break overtakes the x typed before it, which is still waiting for the screen.
  pty_.type("x\x03y");
  EXPECT_EQ(console.read_key(), (Key{Kind::kBreak, 0})) << "Ctrl-C at the notice is Break";
}

TEST_F(TerminalConsoleTest, TheEndClearsBelowTheLastScreen) {
  pty_.set_size(80, 25);
  {
    TerminalConsole console(screen_, pty_.terminal(), pty_.terminal());
    screen_.print("last");
    console.program_ends();
  }
  const std::string drawn = pty_.drawn();
  // After the four letters the cursor belongs in row 1, column 5; it is put there and shown, and
  // ESC [ J then clears from it to the end of the terminal.
  EXPECT_NE(drawn.find("last\x1b[1;5H\x1b[?25h\x1b[J"), std::string::npos) << drawn;
}

TEST_F(TerminalConsoleTest, TheBellIsByteSeven) {
  TerminalConsole console(screen_, pty_.terminal(), pty_.terminal());
  // Draws the pending screen first, so that the bell's byte is the only one after the mark.
  console.wait_begins();
  const std::size_t before = pty_.drawn().size();
  console.bell();
  EXPECT_EQ(pty_.drawn().substr(before), "\a");
}

TEST_F(TerminalConsoleTest, LongOutputIsNotDrawnOnceForEveryChange) {
  constexpr int kLines = 20000;
  {
    TerminalConsole console(screen_, pty_.terminal(), pty_.terminal());
    for (int i = 0; i < kLines; ++i) {
      screen_.print("field value " + std::to_string(i));
      screen_.line_end();
      console.screen_changed();
    }
    // No screen_changed() follows this print: program_ends() has to draw what is still undrawn.
    screen_.print("the last screen");
    console.program_ends();
  }
  const std::string drawn = pty_.drawn();
  // Drawing every scrolled screen would write some hundreds of bytes per line.
  EXPECT_LT(drawn.size(), std::size_t{kLines} * 20);
  EXPECT_NE(drawn.find("the last screen"), std::string::npos) << "the last screen is drawn";
}

// A null pointer stands for a variable that is not set, an empty string for one set to nothing;
// the two are separate cases.
struct LocaleCase {
  const char* what;
  const char* lc_all;
  const char* lc_ctype;
  const char* lang;
  KeyboardEncoding encoding;
};
void PrintTo(const LocaleCase& c, std::ostream* os) {
  *os << c.what;
}

class LocaleTest : public testing::TestWithParam<LocaleCase> {};

// The values are passed in directly, so the test neither reads nor changes the environment.
TEST_P(LocaleTest, DecidesTheKeyboardEncoding) {
  const LocaleCase& c = GetParam();
  EXPECT_EQ(keyboard_encoding_of(c.lc_all, c.lc_ctype, c.lang), c.encoding);
}

constexpr auto kUtf8 = KeyboardEncoding::kUtf8;
constexpr auto kBytes = KeyboardEncoding::kCodePageBytes;
INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleTest,
    testing::Values(
        LocaleCase{"LANG", nullptr, nullptr, "de_DE.UTF-8", kUtf8},
        LocaleCase{"lower case without the dash", nullptr, nullptr, "en_US.utf8", kUtf8},
        LocaleCase{"with a modifier", nullptr, nullptr, "ca_ES.UTF-8@valencia", kUtf8},
        LocaleCase{"LC_CTYPE before LANG", nullptr, "C.UTF-8", "POSIX", kUtf8},
        LocaleCase{"LC_ALL before the rest", "C", "C.UTF-8", "de_DE.UTF-8", kBytes},
        LocaleCase{"an empty one does not count", "", "", "fr_FR.UTF-8", kUtf8},
        LocaleCase{"another character set", nullptr, nullptr, "de_DE.ISO-8859-1", kBytes},
        LocaleCase{"no character set", nullptr, nullptr, "C", kBytes},
        LocaleCase{"none set", nullptr, nullptr, nullptr, kBytes}),
    [](const testing::TestParamInfo<LocaleCase>& info) {
      std::string name;
      // Test names may hold only letters, digits and underscores: "LC_CTYPE before LANG" becomes
      // LC_CTYPE_before_LANG. Two descriptions that differ only in other characters would clash.
      for (char c : std::string(info.param.what)) name += std::isalnum(c) ? c : '_';
      return name;
    });

struct SizeCase {
  int columns;
  int rows;
  bool fits;
};
void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.columns << "x" << c.rows;
}

class TerminalSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(TerminalSizeTest, DrawsTheScreenOnlyWhereItFitsAndTheNoticeElse) {
  PseudoTerminal pty;
  if (pty.terminal() < 0) GTEST_SKIP() << "no pseudo-terminal to be had";
  // Set before the console is made, so no SIGWINCH is needed.
  pty.set_size(GetParam().columns, GetParam().rows);
  Screen screen;
  screen.print("the screen");
  {
    TerminalConsole console(screen, pty.terminal(), pty.terminal());
    console.wait_begins();
  }
  const std::string drawn = pty.drawn();
  // Together the two checks demand exactly one of the screen and the notice, never both or
  // neither.
  EXPECT_EQ(drawn.find("the screen") != std::string::npos, GetParam().fits) << drawn;
  EXPECT_EQ(drawn.find("needs a terminal") != std::string::npos, !GetParam().fits) << drawn;
}

// 80x24 and 79x25 each miss the smallest size by one, on one side only.
INSTANTIATE_TEST_SUITE_P(Sizes, TerminalSizeTest,
                         testing::Values(SizeCase{80, 25, true}, SizeCase{132, 50, true},
                                         SizeCase{80, 24, false}, SizeCase{79, 25, false},
                                         SizeCase{40, 10, false},
                                         SizeCase{0, 0, true}),  // a size it does not tell
                         [](const testing::TestParamInfo<SizeCase>& info) {
                           return std::to_string(info.param.columns) + "x" +
                                  std::to_string(info.param.rows);
                         });

}  // namespace
}  // namespace mergeloom
