#include "posix_storage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace mergeloom {

namespace {

constexpr mode_t kNewFileMode = 0666;

bool is_regular_entry(int dir_fd, const dirent& entry) {
  if (entry.d_type == DT_REG) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat st {};
  return fstatat(dir_fd, entry.d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

// Opens without blocking (a FIFO would wait for a partner) and keeps only regular files.
int open_regular(const std::string& path, int flags, int& handle) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, kNewFileMode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  }
  handle = fd;
  return 0;
}

}  // namespace

int PosixStorage::directory_exists(const std::string& dir) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

int PosixStorage::list_directory(const std::string& dir, std::vector<std::string>& names) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return errno;
  names.clear();
  const int dir_fd = dirfd(d);
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(d);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    if (is_regular_entry(dir_fd, *entry)) names.emplace_back(entry->d_name);
  }
  closedir(d);
  return error;
}

int PosixStorage::open_for_reading(const std::string& path, int& handle) {
  return open_regular(path, O_RDONLY, handle);
}

int PosixStorage::open_for_update(const std::string& path, bool create, int& handle) {
  return open_regular(path, O_RDWR | (create ? O_CREAT : 0), handle);
}

int PosixStorage::file_size(int handle, std::uint64_t& size) {
  struct stat st {};
  if (fstat(handle, &st) != 0) return errno;
  size = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

int PosixStorage::read_at(int handle, std::uint64_t offset, void* data, std::size_t count,
                          std::size_t& got) {
  got = 0;
  auto* bytes = static_cast<unsigned char*>(data);
  while (got < count) {
    const ssize_t n = pread(handle, bytes + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return 0;
}

// A short write is tried again for the rest; a write that makes no progress means no room.
int PosixStorage::write_counted_at(int handle, std::uint64_t offset, const void* data,
                                   std::size_t count, std::size_t& written) {
  written = 0;
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (written < count) {
    const ssize_t n =
        pwrite(handle, bytes + written, count - written, static_cast<off_t>(offset + written));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    written += static_cast<std::size_t>(n);
  }
  return 0;
}

int PosixStorage::close(int handle) {
  return ::close(handle) == 0 ? 0 : errno;
}

int PosixStorage::sync(int handle) {
  int result = 0;
  do {
    result = ::fsync(handle);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

int PosixStorage::link_count(int handle, std::uint64_t& links) {
  struct stat st {};
  if (fstat(handle, &st) != 0) return errno;
  links = static_cast<std::uint64_t>(st.st_nlink);
  return 0;
}

int PosixStorage::create_new(const std::string& path, int& handle) {
  return open_regular(path, O_RDWR | O_CREAT | O_EXCL, handle);
}

int PosixStorage::truncate(int handle, std::uint64_t size) {
  int result = 0;
  do {
    result = ::ftruncate(handle, static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

int PosixStorage::rename(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int PosixStorage::remove(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

}  // namespace mergeloom
