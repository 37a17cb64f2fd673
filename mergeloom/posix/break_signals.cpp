/*
 * Turns break signals into a flag that can be polled and a byte in a pipe that can be waited on.
 * The pipe is opened before the handlers are installed, and neither flag nor pipe is reset here.
 */
#include "break_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace mergeloom::break_signals {

namespace {

constexpr int kSignals[] = {SIGINT, SIGHUP, SIGTERM};

std::atomic<bool> g_requested{false};
// A lock inside the atomic could deadlock if the handler interrupted its holder.
static_assert(std::atomic<bool>::is_always_lock_free);
int g_wake_read = -1;
int g_wake_write = -1;

// Async-signal-safe: an atomic store and a write.
void on_break_signal(int) {
  const int saved_errno = errno;
  g_requested.store(true);
  // The pipe does not block: when it is full the byte is dropped, and the unread ones keep it
  // readable.
  if (g_wake_write >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(g_wake_write, &byte, 1);
  }
  errno = saved_errno;
}

void open_wake_pipe() {
  if (g_wake_read >= 0) return;
  int ends[2];
  if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return;
  g_wake_read = ends[0];
  g_wake_write = ends[1];
}

}  // namespace

void catch_them(bool restart_calls) {
  open_wake_pipe();
  struct sigaction action {};
  action.sa_handler = on_break_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = restart_calls ? SA_RESTART : 0;
  for (int signal_number : kSignals) ::sigaction(signal_number, &action, nullptr);
}

bool requested() {
  return g_requested.load(std::memory_order_relaxed);
}

const std::atomic<bool>& flag() {
  return g_requested;
}

int wake_fd() {
  return g_wake_read;
}

}  // namespace mergeloom::break_signals
