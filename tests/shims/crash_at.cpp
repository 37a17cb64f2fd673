// A library for LD_PRELOAD that kills the program (SIGKILL, as a power cut or `kill -9` would end
// it) just before its N-th call that changes a file on the disk, so that the tests can see what
// every moment of a run leaves behind.
//
//   CRASH_AT_CALL       the number of the call (from 1) before which the program is killed;
//                       unset or 0: never
//   CRASH_COUNT_FILE    when set, the number of such calls the program made is written into
//                       this file as it exits normally (to learn how many moments a run has)
//   CRASH_NO_TMPFILE    when set, files without a name (O_TMPFILE) are refused with EOPNOTSUPP,
//                       as on a file system that has none
//   CRASH_PROBE         when set, "crash_at loaded\n" goes to standard error at the start
//
// The calls counted: writes to regular files (write, pwrite, writev), copies between files
// (copy_file_range, a FICLONE ioctl), truncation, syncs (fsync, fdatasync, of files and
// directories), and the calls that name files (rename, renameat, renameat2, link, linkat,
// unlink, unlinkat).
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kLoaded[] = "crash_at loaded\n";

std::atomic<long> calls{0};
long crash_at = 0;
bool no_tmpfile = false;

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool is_regular(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// One more call that changes the disk: the one the program dies before, when it is its turn.
void count_call() {
  const long n = ++calls;
  if (crash_at > 0 && n == crash_at) kill(getpid(), SIGKILL);
}

__attribute__((constructor)) void start() {
  const char* at = std::getenv("CRASH_AT_CALL");
  crash_at = at == nullptr ? 0 : std::strtol(at, nullptr, 10);
  no_tmpfile = std::getenv("CRASH_NO_TMPFILE") != nullptr;
  if (std::getenv("CRASH_PROBE") != nullptr) {
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, kLoaded, sizeof kLoaded - 1);
  }
}

__attribute__((destructor)) void finish() {
  const char* path = std::getenv("CRASH_COUNT_FILE");
  if (path == nullptr) return;
  if (FILE* f = std::fopen(path, "w")) {
    std::fprintf(f, "%ld\n", calls.load());
    std::fclose(f);
  }
}

bool refuses(int flags) {
  return no_tmpfile && (flags & O_TMPFILE) == O_TMPFILE;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t count) {
  if (is_regular(fd)) count_call();
  return real<ssize_t (*)(int, const void*, size_t)>("write")(fd, data, count);
}

ssize_t pwrite(int fd, const void* data, size_t count, off_t offset) {
  if (is_regular(fd)) count_call();
  return real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite")(fd, data, count, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t count, off64_t offset) {
  if (is_regular(fd)) count_call();
  return real<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64")(fd, data, count, offset);
}

ssize_t writev(int fd, const struct iovec* iov, int n) {
  if (is_regular(fd)) count_call();
  return real<ssize_t (*)(int, const struct iovec*, int)>("writev")(fd, iov, n);
}

ssize_t copy_file_range(int in, off64_t* in_at, int out, off64_t* out_at, size_t count,
                        unsigned flags) {
  count_call();
  return real<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned)>("copy_file_range")(
      in, in_at, out, out_at, count, flags);
}

int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  if (request == FICLONE) count_call();
  return real<int (*)(int, unsigned long, void*)>("ioctl")(fd, request, argument);
}

int ftruncate(int fd, off_t length) {
  count_call();
  return real<int (*)(int, off_t)>("ftruncate")(fd, length);
}

int fsync(int fd) {
  count_call();
  return real<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd) {
  count_call();
  return real<int (*)(int)>("fdatasync")(fd);
}

int rename(const char* from, const char* to) {
  count_call();
  return real<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  count_call();
  return real<int (*)(int, const char*, int, const char*)>("renameat")(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  count_call();
  return real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(
      from_dir, from, to_dir, to, flags);
}

int link(const char* from, const char* to) {
  count_call();
  return real<int (*)(const char*, const char*)>("link")(from, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  count_call();
  return real<int (*)(int, const char*, int, const char*, int)>("linkat")(from_dir, from, to_dir,
                                                                          to, flags);
}

int unlink(const char* path) {
  count_call();
  return real<int (*)(const char*)>("unlink")(path);
}

int unlinkat(int dir, const char* path, int flags) {
  count_call();
  return real<int (*)(int, const char*, int)>("unlinkat")(dir, path, flags);
}

// openat and openat64, alike: a file without a name is refused when the settings say so. The
// mode is there, as the last argument, only when the call creates a file.
#define OPEN_AT(name)                                                                   \
  int name(int dir, const char* path, int flags, ...) {                                 \
    mode_t mode = 0;                                                                    \
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {                   \
      va_list args;                                                                     \
      va_start(args, flags);                                                            \
      mode = static_cast<mode_t>(va_arg(args, int));                                    \
      va_end(args);                                                                     \
    }                                                                                   \
    if (refuses(flags)) {                                                               \
      errno = EOPNOTSUPP;                                                               \
      return -1;                                                                        \
    }                                                                                   \
    return real<int (*)(int, const char*, int, mode_t)>(#name)(dir, path, flags, mode); \
  }

OPEN_AT(openat)
OPEN_AT(openat64)

}  // extern "C"
