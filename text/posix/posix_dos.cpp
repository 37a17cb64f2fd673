// The system's calls for the filter's files, devices and standard handles.
#include "posix_dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "ascii.h"
#include "in_place.h"
#include "posix_output_directory.h"
#include "standard_descriptors.h"
#include "write_all.h"

namespace text {
namespace {

constexpr int kAnsweredVersion = 5;

// Waits until a non-blocking descriptor can be read (or has ended or failed, which the next read
// then reports).
void wait_until_readable(int fd) {
  pollfd ready{fd, POLLIN, 0};
  while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
  }
}
constexpr mode_t kNewFileMode = 0666;
constexpr const char* kAuxiliaryPath = "/dev/ttyS0";
constexpr const char* kPrinterPath = "/dev/lp0";

// The name as given when such a file exists, else an entry of its directory whose name differs
// only in case, else the name as given.
std::string resolve_case(std::string_view name) {
  std::string given(name);
  struct stat info;
  if (::stat(given.c_str(), &info) == 0) return given;
  const std::size_t slash = given.rfind('/');
  const std::string directory =
      slash == std::string::npos ? std::string(".") : given.substr(0, slash == 0 ? 1 : slash);
  const std::string_view base = slash == std::string::npos
                                    ? std::string_view(given)
                                    : std::string_view(given).substr(slash + 1);
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return given;
  std::string found = given;
  while (const dirent* entry = ::readdir(dir)) {
    if (equals_ignoring_case(entry->d_name, base)) {
      found = slash == std::string::npos ? std::string(entry->d_name)
                                         : given.substr(0, slash + 1) + entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

int open_flags(Access access) {
  switch (access) {
    case Access::read:
      return O_RDONLY;
    case Access::write:
      return O_WRONLY | O_CREAT | O_TRUNC;
    case Access::append:
      return O_WRONLY | O_CREAT | O_APPEND;
  }
  return O_RDONLY;
}

// A terminal that is both standard input and standard output is one device, not one file.
bool is_one_disk_file(const struct stat& one, const struct stat& other) {
  return S_ISREG(one.st_mode) && one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

Handle open_path(const char* path, int flags, int& error) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, kNewFileMode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) error = errno;
  return fd < 0 ? kNoHandle : fd;
}

class PosixDos final : public Dos {
 public:
  PosixDos() : keyboard_is_terminal_(::isatty(kStandardInput) == 1) {}

  int version() override { return kAnsweredVersion; }

  std::unique_ptr<char[]> reserve(std::size_t size) override {
    return std::unique_ptr<char[]>(new (std::nothrow) char[size]);
  }

  Handle open_file(std::string_view name, Access access, int& error) override {
    if (name.empty()) {
      error = ENOENT;
      return kNoHandle;
    }
    const Handle handle = open_path(resolve_case(name).c_str(), open_flags(access), error);
    struct stat info;
    if (handle != kNoHandle && ::fstat(handle, &info) == 0 && S_ISDIR(info.st_mode)) {
      ::close(handle);  // a directory is no file to read, and nothing was written to it
      error = EISDIR;
      return kNoHandle;
    }
    return handle;
  }

  Handle open_device(Device device, Access access, int& error) override {
    if (device == Device::auxiliary) return open_path(kAuxiliaryPath, O_RDWR | O_NOCTTY, error);
    return open_path(kPrinterPath, access == Access::read ? O_RDONLY : O_WRONLY, error);
  }

  bool is_same_file(Handle handle, std::string_view name) override {
    struct stat open_file;
    struct stat named;
    if (::fstat(handle, &open_file) != 0) return false;
    if (::stat(resolve_case(name).c_str(), &named) != 0) return false;
    return is_one_disk_file(open_file, named);
  }

  bool are_same_file(Handle first, Handle second) override {
    struct stat one;
    struct stat other;
    if (::fstat(first, &one) != 0 || ::fstat(second, &other) != 0) return false;
    return is_one_disk_file(one, other);
  }

  // A descriptor handed over non-blocking (as some parents hand their pipes) is waited on, as a
  // blocking one would wait: only the end of the input ends it.
  Transfer read(Handle handle, char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t got = ::read(handle, buffer, size);
      if (got >= 0) return {static_cast<std::size_t>(got), 0, false};
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        wait_until_readable(handle);
      } else if (errno != EINTR) {
        return {0, errno, true};
      }
    }
  }

  Transfer write(Handle handle, const char* buffer, std::size_t size) override {
    const dostools::host::Written written = dostools::host::write_all(handle, buffer, size);
    return {written.count, written.error, written.error != 0};
  }

  int close(Handle handle) override {
    if (handle == kStandardOutput) return dostools::host::close_standard_output();
    return ::close(handle) == 0 ? 0 : errno;
  }

  bool is_terminal(Handle handle) override { return ::isatty(handle) == 1; }

  // The terminal turns the Enter key's CR into LF; the keyboard gives it back as CR.
  Transfer read_keys(char* buffer, std::size_t size) override {
    const Transfer got = read(kStandardInput, buffer, size);
    if (keyboard_is_terminal_) {
      for (std::size_t i = 0; i < got.count; ++i) {
        if (buffer[i] == '\n') buffer[i] = '\r';
      }
    }
    return got;
  }

  // A terminal has echoed the keys already; otherwise the echo goes to standard output.
  void echo_keys(const char* bytes, std::size_t size) override {
    if (!keyboard_is_terminal_) write(kStandardOutput, bytes, size);
  }

  std::string describe(int error) override { return std::strerror(error); }

  dostools::OutputDirectory* output_directory() override { return &outputs_; }

  std::string resolve_link(std::string_view path, int& error) override {
    const std::string given(path);
    char resolved[PATH_MAX];
    if (::realpath(given.c_str(), resolved) == nullptr) {
      error = errno;
      return {};
    }
    return resolved;
  }

  int rewind(Handle file) override { return ::lseek(file, 0, SEEK_SET) == 0 ? 0 : errno; }

 private:
  bool keyboard_is_terminal_;
  dostools::PosixOutputDirectory outputs_{kTemporaryNames};
};

}  // namespace

std::unique_ptr<Dos> make_posix_dos() {
  return std::make_unique<PosixDos>();
}

void ignore_file_size_signal() {
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace text
