#include "scripted.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "cp437.h"
#include "screen.h"
#include "write_all.h"

namespace mergeloom {

namespace {

constexpr std::size_t kReadBlock = 64 * 1024;
// How long an escape sequence cut at the end of what has arrived may wait for its rest.
constexpr int kSequenceWaitMs = 250;
constexpr std::string_view kPrintoutStart = "\f\n";

// Waits until `fd` is ready for `events` (a descriptor handed over non-blocking).
void wait_until_ready(int fd, short events) {
  pollfd p{fd, events, 0};
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

// Reads what is there, waiting for it on a non-blocking input: only the end of the input gives
// 0, a failure -1.
ssize_t read_some(int fd, char* into, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, into, size);
    if (got >= 0) return got;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      wait_until_ready(fd, POLLIN);
    } else if (errno != EINTR) {
      return -1;
    }
  }
}

std::string_view without_trailing_blanks(std::string_view row) {
  const std::size_t last = row.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : row.substr(0, last + 1);
}

}  // namespace

std::string screen_printout(const Screen& screen) {
  std::string out(kPrintoutStart);
  for (int row = 1; row <= kScreenRows; ++row) {
    append_cp437(without_trailing_blanks(screen.row_text(row)), out);
    out += '\n';
  }
  return out;
}

ScriptedConsole::ScriptedConsole(const Screen& screen, int input_fd, int output_fd)
    : screen_(screen), input_fd_(input_fd), output_fd_(output_fd), block_(kReadBlock) {}

void ScriptedConsole::wait_begins() {
  print_screen();
}

void ScriptedConsole::program_ends() {
  print_screen();
}

void ScriptedConsole::print_screen() {
  // Nobody reads the printouts any more when this fails: the conversion goes on without them.
  write_all(output_fd_, screen_printout(screen_));
}

Key ScriptedConsole::read_key() {
  for (;;) {
    if (const std::optional<Key> key = keys_.next()) return *key;
    if (keys_.ended()) return {Key::Kind::kBreak, 0};
    fill(keys_.waiting_for_rest());
  }
}

void ScriptedConsole::fill(bool wait_briefly) {
  if (wait_briefly) {
    pollfd p{input_fd_, POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&p, 1, kSequenceWaitMs);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
      keys_.nothing_came();  // what has come is the whole key
      return;
    }
  }
  const ssize_t got = read_some(input_fd_, block_.data(), block_.size());
  if (got > 0) {
    keys_.add(std::string_view(block_.data(), static_cast<std::size_t>(got)));
  } else {
    keys_.end();
  }
}

}  // namespace mergeloom
