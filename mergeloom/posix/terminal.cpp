#include "terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "ascii.h"
#include "screen.h"
#include "signals.h"
#include "size_notice.h"
#include "write_all.h"

namespace mergeloom {

namespace {

constexpr std::size_t kReadBlock = 4096;
// An ESC with nothing after it for this long is the Esc key, not the start of a sequence.
constexpr int kEscapeWaitMs = 100;
// During long output the screen is drawn at most this often.
constexpr auto kRedrawInterval = std::chrono::milliseconds(15);
// During long output the clock is looked at after this many changes (an echoed field is one),
// not at every change: reading it costs more than an echoed field.
constexpr int kChangesPerClockReading = 16;
// A wait for a key looks at the signal flags at least this often.
constexpr int kSignalCheckMs = 250;
constexpr char kBell = '\a';

// Autowrap off while the screen is ours, so that a glyph in column 80 of row 25 never scrolls
// the terminal.
constexpr std::string_view kTakeOverSequence = "\x1b[?7l";
constexpr std::string_view kGiveBackSequence = "\x1b[0m\x1b[?7h\x1b[?25h";
constexpr std::string_view kClearBelowCursor = "\x1b[J";
constexpr std::string_view kLineEndAndClearBelow = "\r\n\x1b[J";

// The state the signal handlers see. Only this process's one terminal console sets it.
int g_input = STDIN_FILENO;
int g_output = STDOUT_FILENO;
termios g_saved_modes;
termios g_raw_modes;
volatile std::sig_atomic_t g_taken = 0;

// Async-signal-safe: write and tcsetattr only.
void give_back_terminal(int when) {
  if (!g_taken) return;
  g_taken = 0;
  std::size_t done = 0;
  while (done < kGiveBackSequence.size()) {
    const ssize_t n =
        ::write(g_output, kGiveBackSequence.data() + done, kGiveBackSequence.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::tcsetattr(g_input, when, &g_saved_modes);
}

// For the signal handlers: the terminal given back at once.
void give_back_terminal_now() {
  give_back_terminal(TCSANOW);
}

termios raw_modes(termios modes) {
  modes.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  modes.c_oflag &= ~OPOST;
  // ISIG stays on for the stop key; Ctrl-C and Ctrl-\ come as bytes (Ctrl-C is Break).
  modes.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
  modes.c_cflag &= ~(CSIZE | PARENB);
  modes.c_cflag |= CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  modes.c_cc[VINTR] = _POSIX_VDISABLE;
  modes.c_cc[VQUIT] = _POSIX_VDISABLE;
  return modes;
}

// What is drawn; when the terminal is gone, its hangup ends the run as Break does.
void to_terminal(std::string_view bytes) {
  dostools::host::write_all(g_output, bytes);
}

void take_terminal() {
  g_taken = 1;
  ::tcsetattr(g_input, TCSADRAIN, &g_raw_modes);
  to_terminal(kTakeOverSequence);
}

}  // namespace

KeyboardEncoding keyboard_encoding_of(const char* lc_all, const char* lc_ctype, const char* lang) {
  std::string_view locale;
  for (const char* name : {lc_all, lc_ctype, lang}) {
    if (name != nullptr && *name != '\0') {
      locale = name;
      break;
    }
  }
  // language_TERRITORY.CHARSET@modifier
  const std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return KeyboardEncoding::kCodePageBytes;
  std::string charset;
  for (char c : locale.substr(dot + 1, locale.find('@', dot) - dot - 1)) {
    if (c != '-') charset += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return charset == "utf8" ? KeyboardEncoding::kUtf8 : KeyboardEncoding::kCodePageBytes;
}

KeyboardEncoding keyboard_encoding_of_locale() {
  return keyboard_encoding_of(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

TerminalConsole::TerminalConsole(const Screen& screen, int input_fd, int output_fd,
                                 KeyboardEncoding keyboard, const CodePage& code_page)
    : screen_(screen), renderer_(code_page), keys_(false, keyboard, code_page) {
  g_input = input_fd;
  g_output = output_fd;
  if (::tcgetattr(g_input, &g_saved_modes) != 0) {
    throw std::runtime_error("cannot read the modes of the terminal");
  }
  g_raw_modes = raw_modes(g_saved_modes);
  terminal_signals::catch_them(give_back_terminal_now);
  take_terminal();
  measure();
}

TerminalConsole::~TerminalConsole() {
  // A run that ends by an exception (the memory used up) leaves the screen so far, then a line
  // end, with the rows below cleared, so that the plain cause that follows on standard error is
  // a line of its own. After the program's end the terminal is given back already.
  if (g_taken) to_terminal(kLineEndAndClearBelow);
  give_back_terminal(TCSADRAIN);
  terminal_signals::release();
}

void TerminalConsole::wait_begins() {
  draw_pending();
}

void TerminalConsole::screen_changed() {
  handle_signals();
  if (++changes_unclocked_ < kChangesPerClockReading) return;
  changes_unclocked_ = 0;
  if (std::chrono::steady_clock::now() - last_draw_ >= kRedrawInterval) draw_pending();
}

void TerminalConsole::bell() {
  to_terminal(std::string_view(&kBell, 1));
}

void TerminalConsole::program_ends() {
  draw_pending();
  // The shell's prompt comes below the last screen, on clean rows; a notice goes whole.
  to_terminal(too_small_ ? ansi_notice({}) : std::string(kClearBelowCursor));
  give_back_terminal(TCSADRAIN);
}

bool TerminalConsole::break_requested() {
  return break_signals::requested();
}

Key TerminalConsole::read_key() {
  draw_pending();
  for (;;) {
    if (break_signals::requested()) return {Key::Kind::kBreak, 0};
    if (too_small_) {
      // The keys wait for the screen to be shown; Break ends the program from the notice.
      if (keys_.take_break()) return {Key::Kind::kBreak, 0};
    } else if (const std::optional<Key> key = keys_.next()) {
      return *key;
    }
    if (keys_.ended()) return {Key::Kind::kBreak, 0};
    const bool rest_awaited = !too_small_ && keys_.waiting_for_rest();
    switch (fill(rest_awaited ? kEscapeWaitMs : kSignalCheckMs)) {
      case Fill::kGot:
        break;
      case Fill::kNothingInTime:
        if (rest_awaited) keys_.nothing_came();
        break;
      case Fill::kEnded:
        keys_.end();
        break;
    }
    handle_signals();
  }
}

TerminalConsole::Fill TerminalConsole::fill(int timeout_ms) {
  std::array<pollfd, 2> p{pollfd{g_input, POLLIN, 0}, pollfd{break_signals::wake_fd(), POLLIN, 0}};
  const int ready = ::poll(p.data(), p.size(), timeout_ms);
  if (ready < 0 && errno == EINTR) return Fill::kGot;  // a signal: look at the flags, then wait on
  if (ready == 0) return Fill::kNothingInTime;
  if (ready < 0) return Fill::kEnded;
  if (p[0].revents == 0) return Fill::kGot;  // a break signal: the flag is looked at
  char block[kReadBlock];
  const ssize_t got = ::read(g_input, block, sizeof block);
  if (got > 0) {
    keys_.add(std::string_view(block, static_cast<std::size_t>(got)));
    return Fill::kGot;
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return Fill::kGot;
  return Fill::kEnded;
}

void TerminalConsole::handle_signals() {
  bool whole = false;
  if (terminal_signals::take_continued()) {
    take_terminal();
    whole = true;
  }
  if (terminal_signals::take_resized()) whole = true;
  if (whole) {
    measure();
    draw(true);
  }
}

void TerminalConsole::measure() {
  winsize size{};
  if (::ioctl(g_output, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    too_small_ = false;  // a terminal that does not tell its size is taken to be large enough
    return;
  }
  columns_ = size.ws_col;
  rows_ = size.ws_row;
  too_small_ = columns_ < kScreenColumns || rows_ < kScreenRows;
}

void TerminalConsole::draw_pending() {
  handle_signals();
  if (!drawn_once_ || screen_.generation() != drawn_generation_) draw(false);
}

void TerminalConsole::draw(bool whole) {
  if (too_small_) {
    if (whole || !notice_shown_) to_terminal(ansi_notice(size_notice(columns_, rows_)));
    notice_shown_ = true;
    return;
  }
  to_terminal(renderer_.update(screen_, whole || notice_shown_));
  notice_shown_ = false;
  drawn_once_ = true;
  drawn_generation_ = screen_.generation();
  last_draw_ = std::chrono::steady_clock::now();
}

}  // namespace mergeloom
