#include "write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace dostools::host {
namespace {

// Until a non-blocking descriptor can be written (or has ended or failed, which the next write
// then reports).
void wait_for_room(int fd) {
  pollfd ready{fd, POLLOUT, 0};
  while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace

Written write_all(int fd, const char* bytes, std::size_t size) {
  Written done;
  while (done.count < size) {
    const ssize_t put = ::write(fd, bytes + done.count, size - done.count);
    if (put > 0) {
      done.count += static_cast<std::size_t>(put);
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      wait_for_room(fd);
    } else {
      done.error = put < 0 ? errno : 0;
      break;
    }
  }
  return done;
}

}  // namespace dostools::host
