#include "standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace dostools::host {
namespace {

constexpr int kStandardDescriptors = 3;
constexpr char kNullDevice[] = "/dev/null";

bool g_closed_at_start[kStandardDescriptors] = {};

bool is_open(int fd) {
  return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// An open takes the lowest free descriptor: with 0 to fd - 1 open, that is fd; else (one below
// could not be opened) the device is moved there.
bool open_null_on(int fd) {
  const int null = ::open(kNullDevice, fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  if (null < 0) return false;
  if (null == fd) return true;
  const bool moved = ::dup2(null, fd) == fd;
  ::close(null);
  return moved;
}

}  // namespace

bool open_closed_standard_descriptors() {
  bool all = true;
  for (int fd = 0; fd < kStandardDescriptors; ++fd) {
    if (is_open(fd)) continue;
    g_closed_at_start[fd] = true;
    all = open_null_on(fd) && all;
  }
  return all;
}

bool was_closed_at_start(int fd) {
  return fd >= 0 && fd < kStandardDescriptors && g_closed_at_start[fd];
}

int close_standard_output() {
  if (::close(STDOUT_FILENO) == 0 || errno == EINTR) return 0;
  return errno;
}

}  // namespace dostools::host
