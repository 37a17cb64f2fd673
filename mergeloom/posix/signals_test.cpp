#include "signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace mergeloom {
namespace {

// Each case runs in a child process of its own, since the handlers and the flag are the
// process's: the child's exit status is the number of the first check that failed (0: none).
int in_child(int (*body)()) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

TEST(BreakSignals, EachOfThemSetsTheFlagAndWakesAWaitInsteadOfEndingTheProgram) {
  for (int signal_number : {SIGINT, SIGHUP, SIGTERM}) {
    static int sent;
    sent = signal_number;
    EXPECT_EQ(in_child([]() -> int {
                break_signals::catch_them(false);
                if (break_signals::requested()) return 1;
                if (break_signals::wake_fd() < 0 || readable(break_signals::wake_fd())) return 2;
                ::raise(sent);
                if (!break_signals::requested() || !break_signals::flag().load()) return 3;
                if (!readable(break_signals::wake_fd())) return 4;
                return 0;
              }),
              0)
        << signal_number;
  }
}

int g_given_back = -1;  // the write end of a pipe that the child's give_back writes to

TEST(TerminalSignals, AFatalSignalGivesBackFirstThenEndsTheProgramByIt) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  g_given_back = ends[1];
  EXPECT_EQ(in_child([]() -> int {
              terminal_signals::catch_them(
                  [] { [[maybe_unused]] const ssize_t n = ::write(g_given_back, "g", 1); });
              ::raise(SIGUSR1);
              return 1;  // not reached
            }),
            128 + SIGUSR1);
  EXPECT_TRUE(readable(ends[0])) << "given back before the end";
  ::close(ends[0]);
  ::close(ends[1]);
}

// The file-size limit stays ignored while the terminal is held: a write past it fails (EFBIG)
// as a full disk does, instead of ending the program with the merge file cut short.
TEST(TerminalSignals, TheFileSizeLimitStaysIgnored) {
  EXPECT_EQ(in_child([]() -> int {
              ignored_signals::ignore_file_size_limit();
              terminal_signals::catch_them([] {});
              ::raise(SIGXFSZ);
              terminal_signals::release();
              ::raise(SIGXFSZ);
              return 0;
            }),
            0);
}

TEST(TerminalSignals, AResizeIsNotedOnce) {
  EXPECT_EQ(in_child([]() -> int {
              terminal_signals::catch_them([] {});
              if (terminal_signals::take_resized()) return 1;
              ::raise(SIGWINCH);
              if (!terminal_signals::take_resized()) return 2;
              if (terminal_signals::take_resized()) return 3;
              terminal_signals::release();
              return 0;
            }),
            0);
}

}  // namespace
}  // namespace mergeloom
