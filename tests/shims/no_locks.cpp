// A library for LD_PRELOAD that makes every flock() fail with ENOLCK, as on a network file system
// that cannot lock, so that the tests can see what the finished programs do on such a host.
#include <cerrno>

extern "C" int flock(int, int) {
  errno = ENOLCK;
  return -1;
}
