/*
 * Tests the repair of closed standard descriptors and the checked close of standard output. Each
 * case runs in a forked child, so the test runner keeps its own descriptors, and the child reports
 * by exit status: 0 for success, else a number that tells which step failed.
 */
#include "standard_descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace dostools::host {
namespace {

// Runs `check` in a child process, whose descriptors it may close at will; the child's status.
int in_child(const std::function<int()>& check) {
  const pid_t pid = ::fork();
  // _exit skips the exit handlers and stream buffers that the child has copied from the test
  // runner.
  if (pid == 0) ::_exit(check());
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, which cannot be mistaken for a status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool is_null_device(int fd, int access) {
  struct stat st {};
  const int flags = ::fcntl(fd, F_GETFL);
  const int descriptor_flags = ::fcntl(fd, F_GETFD);
  // On Linux the null device is the character device with major 1 and minor 3.
  return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) == 1 &&
         minor(st.st_rdev) == 3 && (flags & O_ACCMODE) == access &&
         (descriptor_flags & FD_CLOEXEC) == 0;
}

// Each closed one is opened on /dev/null (read-only for 0, write-only else), kept across an exec,
// and remembered as closed; an open one is left as it is.
TEST(StandardDescriptors, TheClosedOnesAreOpenedOnTheNullDeviceAndRemembered) {
  struct Case {
    bool closed[3];
  };
  for (const Case& c : {Case{{true, false, true}}, Case{{false, true, false}},
                        Case{{true, true, true}}, Case{{false, false, false}}}) {
    const int status = in_child([&] {
      int pipe_ends[2];
      if (::pipe(pipe_ends) != 0) return 10;
      // The descriptors to stay open are put on a pipe, so they differ from the null device even
      // if the runner was started with /dev/null there.
      for (int fd = 0; fd < 3; ++fd) {
        if (c.closed[fd]) {
          ::close(fd);
        } else if (::dup2(fd == 0 ? pipe_ends[0] : pipe_ends[1], fd) != fd) {
          return 11;
        }
      }
      ::close(pipe_ends[0]);
      ::close(pipe_ends[1]);
      if (!open_closed_standard_descriptors()) return 12;
      for (int fd = 0; fd < 3; ++fd) {
        if (was_closed_at_start(fd) != c.closed[fd]) return 20 + fd;
        struct stat st {};
        if (::fstat(fd, &st) != 0) return 30 + fd;
        const bool null = is_null_device(fd, fd == 0 ? O_RDONLY : O_WRONLY);
        // Checks both ways at once: a closed one must now be the null device and an open one must
        // not. A status of 41 means that descriptor 1 failed here.
        if (null != c.closed[fd]) return 40 + fd;
      }
      return was_closed_at_start(3) || was_closed_at_start(-1) ? 50 : 0;
    });
    EXPECT_EQ(status, 0) << c.closed[0] << c.closed[1] << c.closed[2];
  }
}

TEST(StandardDescriptors, TheCloseOfStandardOutputIsChecked) {
  const int status = in_child([] {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0 || ::dup2(pipe_ends[1], STDOUT_FILENO) != STDOUT_FILENO) return 10;
    if (close_standard_output() != 0) return 11;
    // The second close finds descriptor 1 gone, which shows that an error is passed on.
    return close_standard_output() == EBADF ? 0 : 12;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace dostools::host
