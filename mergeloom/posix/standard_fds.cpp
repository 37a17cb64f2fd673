#include "standard_fds.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace mergeloom {

namespace {

constexpr int kStandardFds = 3;
constexpr char kNullDevice[] = "/dev/null";

bool g_closed_at_start[kStandardFds] = {};

bool is_open(int fd) {
  return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

}  // namespace

// An open takes the lowest free descriptor: with 0 to fd - 1 open, that is fd.
bool open_missing_standard_fds() {
  for (int fd = 0; fd < kStandardFds; ++fd) {
    if (is_open(fd)) continue;
    g_closed_at_start[fd] = true;
    if (::open(kNullDevice, fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) return false;
  }
  return true;
}

bool was_closed_at_start(int fd) {
  return fd >= 0 && fd < kStandardFds && g_closed_at_start[fd];
}

}  // namespace mergeloom
