#include "scripted.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "screen.h"
#include "signals.h"
#include "write_all.h"

namespace mergeloom {

namespace {

constexpr std::size_t kReadBlock = 64 * 1024;
// How long an escape sequence cut at the end of what has arrived may wait for its rest.
constexpr int kSequenceWaitMs = 250;
constexpr std::string_view kPrintoutStart = "\f\n";

// What a wait for input ends with.
enum class Input { kReady, kNothingInTime, kBreak };

// Waits up to `timeout_ms` (-1: for as long as it takes) for input on `fd`, or for a break
// signal. A descriptor in a state that poll reports as an error is ready: its read tells.
Input wait_for_input(int fd, int timeout_ms) {
  std::array<pollfd, 2> p{pollfd{fd, POLLIN, 0}, pollfd{break_signals::wake_fd(), POLLIN, 0}};
  for (;;) {
    if (break_signals::requested()) return Input::kBreak;
    const int ready = ::poll(p.data(), p.size(), timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return Input::kNothingInTime;
    if (ready > 0 && p[0].revents == 0) continue;  // the wake pipe: the flag is looked at
    return Input::kReady;
  }
}

// Reads what is there, waiting for it (also on an input handed over non-blocking): only the end
// of the input gives 0, a failure -1; a break signal during the wait gives -2.
ssize_t read_some(int fd, char* into, std::size_t size) {
  for (;;) {
    if (wait_for_input(fd, -1) == Input::kBreak) return -2;
    const ssize_t got = ::read(fd, into, size);
    if (got >= 0) return got;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
  }
}

std::string_view without_trailing_blanks(std::string_view row) {
  const std::size_t last = row.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : row.substr(0, last + 1);
}

}  // namespace

std::string screen_printout(const Screen& screen, const CodePage& code_page) {
  std::string out(kPrintoutStart);
  for (int row = 1; row <= kScreenRows; ++row) {
    code_page.append_glyphs(without_trailing_blanks(screen.row_text(row)), out);
    out += '\n';
  }
  return out;
}

ScriptedConsole::ScriptedConsole(const Screen& screen, int input_fd, int output_fd,
                                 const CodePage& code_page)
    : screen_(screen),
      page_(code_page),
      input_fd_(input_fd),
      output_fd_(output_fd),
      block_(kReadBlock) {}

void ScriptedConsole::wait_begins() {
  print_screen();
}

void ScriptedConsole::program_ends() {
  print_screen();
}

void ScriptedConsole::print_screen() {
  // Nobody reads the printouts any more when this fails: the conversion goes on without them.
  dostools::host::write_all(output_fd_, screen_printout(screen_, page_));
}

bool ScriptedConsole::break_requested() {
  return break_signals::requested();
}

Key ScriptedConsole::read_key() {
  for (;;) {
    if (break_signals::requested()) return {Key::Kind::kBreak, 0};
    if (const std::optional<Key> key = keys_.next()) return *key;
    if (keys_.ended()) return {Key::Kind::kBreak, 0};
    fill(keys_.waiting_for_rest());
  }
}

void ScriptedConsole::fill(bool wait_briefly) {
  if (wait_briefly) {
    const Input input = wait_for_input(input_fd_, kSequenceWaitMs);
    if (input == Input::kBreak) return;  // read_key looks at the flag
    if (input == Input::kNothingInTime) {
      keys_.nothing_came();  // what has come is the whole key
      return;
    }
  }
  const ssize_t got = read_some(input_fd_, block_.data(), block_.size());
  if (got == -2) return;  // a break signal: read_key looks at the flag
  if (got > 0) {
    keys_.add(std::string_view(block_.data(), static_cast<std::size_t>(got)));
  } else {
    keys_.end();
  }
}

}  // namespace mergeloom
