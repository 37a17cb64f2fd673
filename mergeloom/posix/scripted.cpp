#include "scripted.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "cp437.h"
#include "screen.h"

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

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      wait_until_ready(fd, POLLOUT);
      continue;
    }
    // Nobody reads the printouts any more: the conversion goes on without them.
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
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
    : screen_(screen), input_fd_(input_fd), output_fd_(output_fd) {}

void ScriptedConsole::wait_begins() {
  print_screen();
}

void ScriptedConsole::program_ends() {
  print_screen();
}

void ScriptedConsole::print_screen() {
  write_all(output_fd_, screen_printout(screen_));
}

Key ScriptedConsole::read_key() {
  bool more_may_follow = true;
  for (;;) {
    std::size_t used = 0;
    const std::string_view bytes = std::string_view(pending_).substr(start_);
    const auto key = decoder_.decode(bytes, more_may_follow && !input_ended_, used);
    start_ += used;
    if (key) return *key;
    if (input_ended_) return {Key::Kind::kBreak, 0};
    const bool cut_sequence = start_ < pending_.size();
    switch (fill(cut_sequence)) {
      case Fill::kGot:
        more_may_follow = true;
        break;
      case Fill::kNothingInTime:
        more_may_follow = false;  // what has come is the whole key
        break;
      case Fill::kEnded:
        input_ended_ = true;
        break;
    }
  }
}

ScriptedConsole::Fill ScriptedConsole::fill(bool wait_briefly) {
  pending_.erase(0, start_);
  start_ = 0;
  if (wait_briefly) {
    pollfd p{input_fd_, POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&p, 1, kSequenceWaitMs);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return Fill::kNothingInTime;
  }
  const std::size_t old_size = pending_.size();
  pending_.resize(old_size + kReadBlock);
  const ssize_t got = read_some(input_fd_, pending_.data() + old_size, kReadBlock);
  pending_.resize(old_size + static_cast<std::size_t>(got > 0 ? got : 0));
  return got > 0 ? Fill::kGot : Fill::kEnded;
}

}  // namespace mergeloom
