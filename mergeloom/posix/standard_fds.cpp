#include "standard_fds.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace mergeloom {

namespace {

constexpr int kStandardFds = 3;
constexpr char kNullDevice[] = "/dev/null";

bool is_open(int fd) {
  return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

}  // namespace

// An open takes the lowest free descriptor: with 0 to fd - 1 open, that is fd.
bool open_missing_standard_fds() {
  for (int fd = 0; fd < kStandardFds; ++fd) {
    if (is_open(fd)) continue;
    if (::open(kNullDevice, fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) return false;
  }
  return true;
}

}  // namespace mergeloom
