#include "posix_storage.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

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

// The file written to in place (the dialog's merge file): its directory locked while it is
// open, as a batch run locks it, and a new file created only where no name stands, so never
// through a link. A link to an existing file is followed: that is the user's own mapping.
int PosixStorage::open_for_update(const std::string& path, bool create, int& handle) {
  const std::string dir = directory_part(path);
  if (int error = lock_for(dir)) {
    if (error == EWOULDBLOCK) {
      plain_cause_ = path + ": another run is writing into its directory";
    }
    return error;
  }
  int error = open_regular(path, O_RDWR, handle);
  bool created = false;
  if (error == ENOENT && create) {
    error = open_regular(path, O_RDWR | O_CREAT | O_EXCL, handle);
    if (error == EEXIST) {
      error = ELOOP;  // a link to nothing: never created through
      plain_cause_ = path + ": a symbolic link to nothing; no file is created through it";
    }
    created = error == 0;
  }
  if (error == 0 && created) error = sync_directory(dir, handle);
  if (error != 0) {
    if (error == EINVAL || error == EISDIR) {
      plain_cause_ = path + ": not a regular file (" +
                     (error == EISDIR ? "a directory" : "a FIFO, socket or device") + ")";
    } else if (error == EMFILE || error == ENFILE || error == ENOMEM) {
      plain_cause_ = path + ": " + std::strerror(error);
    }
    unlock_for(dir);
    return error;
  }
  plain_cause_.clear();
  written_[handle] = Written{path, dir};
  return 0;
}

std::string PosixStorage::directory_part(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int PosixStorage::lock_for(const std::string& dir) {
  auto held = locks_.find(dir);
  if (held != locks_.end()) {
    ++held->second.users;
    return 0;
  }
  int fd = -1;
  if (int error = open_directory(dir, fd)) return error;
  const int error = lock_directory(fd, kDialogLockWaitMilliseconds);
  if (error != 0 && error != ENOLCK) {
    ::close(fd);
    return error;
  }
  locks_[dir] = DirectoryLock{fd, 1};
  return 0;
}

void PosixStorage::unlock_for(const std::string& dir) {
  auto held = locks_.find(dir);
  if (held == locks_.end() || --held->second.users > 0) return;
  ::close(held->second.fd);
  locks_.erase(held);
}

// A file just created keeps its name after a power failure only once its directory is synced.
int PosixStorage::sync_directory(const std::string& dir, int handle) {
  const int error = sync(locks_.at(dir).fd);
  if (error == 0) return 0;
  ::close(handle);
  return error;
}

int PosixStorage::file_size(int handle, std::uint64_t& size) {
  struct stat st {};
  if (fstat(handle, &st) != 0) return errno;
  size = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

int PosixStorage::file_stamp(int handle, FileStamp& stamp) {
  struct stat st {};
  if (fstat(handle, &st) != 0) return errno;
  constexpr std::int64_t kNanoseconds = 1000000000;
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * kNanoseconds + st.st_mtim.tv_nsec;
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
      if (errno == EFBIG) note_cause(handle, errno);
      return errno;
    }
    if (n == 0) return ENOSPC;
    written += static_cast<std::size_t>(n);
  }
  return 0;
}

void PosixStorage::note_cause(int handle, int error) {
  auto file = written_.find(handle);
  if (file != written_.end()) plain_cause_ = file->second.path + ": " + std::strerror(error);
}

int PosixStorage::close(int handle) {
  const int result = ::close(handle) == 0 ? 0 : errno;
  auto file = written_.find(handle);
  if (file != written_.end()) {
    unlock_for(file->second.dir);
    written_.erase(file);
  }
  return result;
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

// --- Outputs committed whole

namespace mergeloom {

namespace {

constexpr mode_t kPrivateMode = 0600;
constexpr mode_t kPermissionBits = 07777;
constexpr int kLockPollMicroseconds = 2000;
constexpr int kNameAttempts = 1000;  // random names tried before a creation gives up
constexpr std::size_t kCopyBuffer = 128 * 1024;
constexpr char kOwnDescriptors[] = "/proc/self/fd/";

EntryKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kRegular;
  if (S_ISDIR(mode)) return EntryKind::kDirectory;
  if (S_ISLNK(mode)) return EntryKind::kSymlink;
  if (S_ISFIFO(mode)) return EntryKind::kFifo;
  if (S_ISSOCK(mode)) return EntryKind::kSocket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return EntryKind::kDevice;
  return EntryKind::kOther;
}

std::uint64_t random_number() {
  static std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

int retried(int result) {
  return result == 0 ? 0 : errno;
}

// Whether a file made without a name can be given one at its commit: through its descriptor's
// entry in /proc, since a link of the descriptor itself (AT_EMPTY_PATH) needs, on many kernels, a
// privilege most users lack. Without /proc (some containers and chroots) temporary files are
// made with names.
bool can_name_unnamed_files() {
  static const bool can = ::access(kOwnDescriptors, X_OK) == 0;
  return can;
}

// Whether the file system has no files without a name (or the kernel no O_TMPFILE).
bool lacks_unnamed_files(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

int copy_by_reading(int from, int to) {
  std::vector<unsigned char> buffer(kCopyBuffer);
  for (off_t at = 0;;) {
    const ssize_t got = pread(from, buffer.data(), buffer.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (ssize_t done = 0; done < got;) {
      const ssize_t n =
          pwrite(to, buffer.data() + done, static_cast<std::size_t>(got - done), at + done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return ENOSPC;
      done += n;
    }
    at += got;
  }
}

}  // namespace

int PosixStorage::path_kind(const std::string& path, EntryKind& kind) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return errno;
    kind = EntryKind::kMissing;
    return 0;
  }
  kind = kind_of(st.st_mode);
  return 0;
}

int PosixStorage::open_directory(const std::string& dir, int& handle) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  handle = fd;
  return 0;
}

int PosixStorage::lock_directory(int dir, int wait_milliseconds) {
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (flock(dir, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    // A file system that locks no directory (a network one emulating flock on byte ranges).
    if (errno == EBADF || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS) return ENOLCK;
    if (errno != EWOULDBLOCK) return errno;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long waited =
        (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (waited >= wait_milliseconds) return EWOULDBLOCK;
    const timespec pause{0, kLockPollMicroseconds * 1000L};
    nanosleep(&pause, nullptr);
  }
}

int PosixStorage::entry_kind(int dir, const std::string& name, EntryKind& kind) {
  struct stat st {};
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return errno;
    kind = EntryKind::kMissing;
    return 0;
  }
  kind = kind_of(st.st_mode);
  return 0;
}

int PosixStorage::open_entry(int dir, const std::string& name, int& handle) {
  int fd = -1;
  do {
    fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISREG(st.st_mode) ? errno : EINVAL;
    ::close(fd);
    return error;
  }
  handle = fd;
  return 0;
}

int PosixStorage::is_entry(int dir, const std::string& name, int handle, bool& same) {
  struct stat open_file {};
  struct stat named {};
  if (fstat(handle, &open_file) != 0) return errno;
  if (fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return errno;
    same = false;
    return 0;
  }
  same = open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
  return 0;
}

int PosixStorage::create_temporary(int dir, const std::string& output_name, int& handle,
                                   std::string& name) {
  if (can_name_unnamed_files()) {
    const int fd = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, kPrivateMode);
    if (fd >= 0) {
      name.clear();
      handle = fd;
      return 0;
    }
    if (!lacks_unnamed_files(errno)) return errno;
  }
  int fd = -1;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string candidate = temporary_name(output_name, random_number());
    fd = ::openat(dir, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  kPrivateMode);
    if (fd >= 0) {
      name = candidate;
      handle = fd;
      return 0;
    }
    if (errno != EEXIST && errno != EINTR) return errno;
  }
  return EEXIST;
}

int PosixStorage::name_temporary(int dir, int handle, const std::string& output_name,
                                 std::string& name) {
  if (!name.empty()) return 0;
  const std::string own = kOwnDescriptors + std::to_string(handle);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string candidate = temporary_name(output_name, random_number());
    if (linkat(AT_FDCWD, own.c_str(), dir, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
        linkat(handle, "", dir, candidate.c_str(), AT_EMPTY_PATH) == 0) {
      name = candidate;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int PosixStorage::copy_contents(int from, int to) {
  if (ioctl(to, FICLONE, from) == 0) return 0;
  for (;;) {
    const ssize_t n = copy_file_range(from, nullptr, to, nullptr, kCopyBuffer * 64, 0);
    if (n > 0) continue;
    if (n == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP &&
        errno != EBADF) {
      return errno;
    }
    // Nothing was copied by a call that is not offered here: copied by reading.
    if (lseek(to, 0, SEEK_CUR) != 0) return EIO;
    return copy_by_reading(from, to);
  }
}

int PosixStorage::take_attributes(int from, int to) {
  if (from == kNewFile) {
    const mode_t mask = umask(0);
    umask(mask);
    return retried(fchmod(to, kNewFileMode & ~mask));
  }
  struct stat st {};
  if (fstat(from, &st) != 0) return errno;
  // The owner where the host lets this user give it, else the group; a change of owner clears
  // the set-id bits, so the mode comes after it.
  if (fchown(to, st.st_uid, st.st_gid) != 0 && (errno != EPERM || fchown(to, -1, st.st_gid) != 0) &&
      errno != EPERM) {
    return errno;
  }
  return retried(fchmod(to, st.st_mode & kPermissionBits));
}

int PosixStorage::rename_entry(int dir, const std::string& from, const std::string& to,
                               bool replace) {
  if (replace) return retried(renameat(dir, from.c_str(), dir, to.c_str()));
  if (renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // A file system without the exclusive rename: a new link fails when the name exists.
  if (linkat(dir, from.c_str(), dir, to.c_str(), 0) != 0) return errno;
  unlinkat(dir, from.c_str(), 0);
  return 0;
}

int PosixStorage::remove_entry(int dir, const std::string& name) {
  return retried(unlinkat(dir, name.c_str(), 0));
}

}  // namespace mergeloom
