// A library for LD_PRELOAD that makes close() fail for chosen files, so that the tests can see
// what a finished program does when the host reports an error at the close of its output.
//
//   FAIL_CLOSE_SUFFIX  the close of a descriptor whose path ends with this text fails (without
//                      it, or when it is empty, nothing fails)
//   FAIL_CLOSE_ERRNO   the error it fails with, as a number (EIO when unset)
//   FAIL_CLOSE_TIMES   how many closes fail, the first ones (every one when unset)
//   FAIL_CLOSE_PROBE   when set, the library writes "fail_close loaded\n" to standard error as
//                      the program starts, so that a test can tell whether it was loaded
//
// The descriptor is released all the same, as Linux releases it whatever close reports. A file
// that has lost its last link is matched by the path it had.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kDeleted = " (deleted)";
constexpr char kLoaded[] = "fail_close loaded\n";

using CloseFunction = int (*)(int);

CloseFunction real_close() {
  static const auto function = reinterpret_cast<CloseFunction>(dlsym(RTLD_NEXT, "close"));
  return function;
}

std::atomic<long> failures_left{-1};  // -1: every close of the file fails

long failures_allowed() {
  const char* times = std::getenv("FAIL_CLOSE_TIMES");
  return times == nullptr || *times == '\0' ? -1 : std::strtol(times, nullptr, 10);
}

int chosen_error() {
  const char* number = std::getenv("FAIL_CLOSE_ERRNO");
  return number == nullptr || *number == '\0' ? EIO
                                              : static_cast<int>(std::strtol(number, nullptr, 10));
}

bool is_chosen(int fd) {
  const char* suffix = std::getenv("FAIL_CLOSE_SUFFIX");
  if (suffix == nullptr || *suffix == '\0') return false;
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  char target[PATH_MAX];
  const ssize_t n = readlink(link.c_str(), target, sizeof target);
  if (n <= 0) return false;
  std::string_view path(target, static_cast<std::size_t>(n));
  if (path.ends_with(kDeleted)) path.remove_suffix(kDeleted.size());
  return path.ends_with(suffix);
}

// Takes one failure from those left; false when none is left.
bool take_failure() {
  long left = failures_left.load();
  for (;;) {
    if (left < 0) return true;
    if (left == 0) return false;
    if (failures_left.compare_exchange_weak(left, left - 1)) return true;
  }
}

__attribute__((constructor)) void start() {
  failures_left = failures_allowed();
  if (std::getenv("FAIL_CLOSE_PROBE") != nullptr) {
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, kLoaded, sizeof kLoaded - 1);
  }
}

}  // namespace

extern "C" int close(int fd) {
  const bool fail = is_chosen(fd) && take_failure();
  const int result = real_close()(fd);
  if (!fail) return result;
  errno = chosen_error();
  return -1;
}
