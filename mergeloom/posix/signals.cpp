#include "signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace mergeloom::break_signals {

namespace {

constexpr int kSignals[] = {SIGINT, SIGHUP, SIGTERM};

std::atomic<bool> g_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);
int g_wake_read = -1;
int g_wake_write = -1;

// Async-signal-safe: an atomic store and a write.
void on_break_signal(int) {
  const int saved_errno = errno;
  g_requested.store(true);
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

namespace mergeloom::terminal_signals {

namespace {

// The signals whose default action ends the program: each gives the terminal back first. An
// interrupt, a hangup and a termination are a break of the run instead (break_signals). The
// file-size limit's signal is not among them: it stays ignored in every mode, so that a write
// past the limit fails as on a full disk (ignored_signals).
constexpr std::array kFatalSignals = {SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,
                                      SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE,
                                      SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS};
constexpr std::array kFlagSignals = {SIGTSTP, SIGCONT, SIGWINCH};

void (*g_give_back)() = nullptr;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_continued = 0;  // going on after a stop: take the terminal again
std::array<struct sigaction, kFatalSignals.size()> g_old_fatal;
std::array<struct sigaction, kFlagSignals.size()> g_old_flag;

void set_handler(int signal_number, void (*handler)(int), int flags,
                 struct sigaction* old = nullptr) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(signal_number, &action, old);
}

void give_back() {
  if (g_give_back != nullptr) g_give_back();
}

void on_fatal_signal(int signal_number) {
  const int saved_errno = errno;
  give_back();
  set_handler(signal_number, SIG_DFL, 0);
  ::raise(signal_number);  // delivered with its default action once this handler returns
  errno = saved_errno;
}

// Gives the terminal back and stops. The stop comes here and now (the signal unblocked), so that
// the program goes on from here either way: continued, or not stopped at all when the kernel
// discards the stop (the program leads an orphaned process group, as the first process of a
// terminal does); then the terminal is taken again.
void on_stop_signal(int) {
  const int saved_errno = errno;
  give_back();
  set_handler(SIGTSTP, SIG_DFL, 0);
  ::raise(SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  set_handler(SIGTSTP, on_stop_signal, SA_RESTART);
  g_continued = 1;
  errno = saved_errno;
}

void on_continue_signal(int) {
  g_continued = 1;
  set_handler(SIGTSTP, on_stop_signal, SA_RESTART);
}

void on_resize_signal(int) {
  g_resized = 1;
}

}  // namespace

void catch_them(void (*give_back_terminal)()) {
  g_give_back = give_back_terminal;
  g_resized = 0;
  g_continued = 0;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    set_handler(kFatalSignals[i], on_fatal_signal, 0, &g_old_fatal[i]);
  }
  set_handler(SIGTSTP, on_stop_signal, SA_RESTART, &g_old_flag[0]);
  set_handler(SIGCONT, on_continue_signal, SA_RESTART, &g_old_flag[1]);
  set_handler(SIGWINCH, on_resize_signal, SA_RESTART, &g_old_flag[2]);
}

void release() {
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    ::sigaction(kFatalSignals[i], &g_old_fatal[i], nullptr);
  }
  for (std::size_t i = 0; i < kFlagSignals.size(); ++i) {
    ::sigaction(kFlagSignals[i], &g_old_flag[i], nullptr);
  }
}

bool take_continued() {
  if (!g_continued) return false;
  g_continued = 0;
  return true;
}

bool take_resized() {
  if (!g_resized) return false;
  g_resized = 0;
  return true;
}

}  // namespace mergeloom::terminal_signals

namespace mergeloom::ignored_signals {

void ignore_broken_pipes() {
  std::signal(SIGPIPE, SIG_IGN);
}

void end_by_broken_pipe() {
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t broken_pipe;
  sigemptyset(&broken_pipe);
  sigaddset(&broken_pipe, SIGPIPE);
  ::sigprocmask(SIG_UNBLOCK, &broken_pipe, nullptr);
  ::raise(SIGPIPE);
  ::_exit(128 + SIGPIPE);  // not reached: the default action ends the program first
}

void ignore_file_size_limit() {
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace mergeloom::ignored_signals
