// The real program started with some of its standard descriptors closed: it opens /dev/null on
// each of them before it opens anything, so no file of the run lands on 0, 1 or 2.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "child_program.h"

namespace mergeloom {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// What descriptor `fd` of process `pid` names, or "" while it is closed.
std::string target_of(pid_t pid, int fd) {
  std::error_code error;
  const fs::path target =
      fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error);
  return error ? "" : target.string();
}

// Waits until descriptor `fd` of `pid` names `wanted`; what it names when that is so or when the
// time ran out. Until the program's own start the loader may hold its libraries open on the
// lowest free descriptors, so what a closed descriptor names changes more than once.
std::string wait_for_descriptor(pid_t pid, int fd, const std::string& wanted) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const std::string target = target_of(pid, fd);
    if (target == wanted || std::chrono::steady_clock::now() > deadline) return target;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(ClosedStandardStreams, AreOpenedOnDevNullBeforeAnyFileOfTheRun) {
  if (!fs::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc to look at the descriptors";
  TempDir data;
  copy_sample(data.path());
  int keys[2], started[2];
  ASSERT_EQ(::pipe(keys), 0);
  ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);  // ends for the test when the program is started
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(keys[0], STDIN_FILENO);
    ::close(keys[0]);
    ::close(keys[1]);
    ::close(started[0]);
    ::close(STDOUT_FILENO);
    ::close(STDERR_FILENO);
    if (::chdir(data.path().c_str()) != 0) ::_exit(126);
    ::execl(MERGELOOM_BINARY, MERGELOOM_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  ::close(keys[0]);
  ::close(started[1]);
  char byte;
  ASSERT_EQ(::read(started[0], &byte, 1), 0);
  ::close(started[0]);
  // The program waits at its title for the first key, with nothing of the run open yet.
  EXPECT_EQ(wait_for_descriptor(pid, STDOUT_FILENO, "/dev/null"), "/dev/null");
  EXPECT_EQ(wait_for_descriptor(pid, STDERR_FILENO, "/dev/null"), "/dev/null");
  const std::string conversion = "\r\rSAMPLE\rA\rA\r\r";
  EXPECT_EQ(::write(keys[1], conversion.data(), conversion.size()),
            static_cast<ssize_t>(conversion.size()));
  ::close(keys[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(read_file(data / "SAMPLE.WP"), read_file(kExamples / "expected" / "SAMPLE.WP"));
}

}  // namespace
}  // namespace mergeloom
