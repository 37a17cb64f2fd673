#include "posix_storage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "directory_calls.h"

namespace mergeloom {

namespace {

constexpr mode_t kNewFileMode = 0666;

// The directory entry's own type saves a stat for plain files. A link or an unknown type is looked
// up through the link, so a link to a regular file counts and a link to nothing does not.
bool is_regular_entry(int dir_fd, const dirent& entry) {
  if (entry.d_type == DT_REG) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat st {};
  return fstatat(dir_fd, entry.d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

// Opens `name` in the directory `dir` (AT_FDCWD: a path) without blocking (a FIFO would wait
// for a partner) and keeps only regular files.
int open_regular_at(int dir, const std::string& name, int flags, int& handle) {
  int fd = -1;
  do {
    fd = ::openat(dir, name.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, kNewFileMode);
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

int open_regular(const std::string& path, int flags, int& handle) {
  return open_regular_at(AT_FDCWD, path, flags, handle);
}

// Why a name that is a symbolic link was refused, after the path.
std::string link_cause(int dir, const std::string& name) {
  struct stat st {};
  if (fstatat(dir, name.c_str(), &st, 0) != 0 && errno == ENOENT) {
    return ": a symbolic link to nothing; no file is created through it";
  }
  return ": a symbolic link; the merge file is never written through one (--drive maps a drive "
         "to another directory)";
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
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // the two apart.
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

// The file written to in place (the dialog's merge file): a name in its directory, which is
// locked while the file is open, as a batch run locks it. The file is opened in the directory
// that was locked, never through a symbolic link at its name (to a file or to nothing): the file
// written is always the one in that directory. A drive is mapped to another directory with
// --drive.
int PosixStorage::open_for_update(const std::string& path, bool create, int& handle) {
  const std::string dir = directory_part(path);
  const std::string name = path.substr(path.rfind('/') + 1);
  int dir_fd = -1;
  if (int error = lock_for(dir, dir_fd)) {
    if (error == EWOULDBLOCK) {
      plain_cause_ = path + ": another run is writing into its directory";
    }
    return error;
  }
  int error = open_regular_at(dir_fd, name, O_RDWR | O_NOFOLLOW, handle);
  bool created = false;
  if (error == ENOENT && create) {
    error = open_regular_at(dir_fd, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, handle);
    created = error == 0;
  }
  if (error == 0 && created) error = sync_directory(dir_fd, handle);
  if (error != 0) {
    if (error == ELOOP) {
      plain_cause_ = path + link_cause(dir_fd, name);
    } else if (error == EINVAL || error == EISDIR) {
      plain_cause_ = path + ": not a regular file (" +
                     (error == EISDIR ? "a directory" : "a FIFO, socket or device") + ")";
    } else if (error == EMFILE || error == ENFILE || error == ENOMEM) {
      plain_cause_ = path + ": " + std::strerror(error);
    }
    unlock(dir_fd);
    return error;
  }
  plain_cause_.clear();
  written_[handle] = Written{path, name, dir_fd, created};
  return 0;
}

// Works on the text alone: "out.txt" gives ".", "/out.txt" gives "/", and "a/b/out.txt" gives
// "a/b".
std::string PosixStorage::directory_part(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The lock is the directory's, whatever path names it: a directory locked already (for a file
// of it that is still open) is not locked twice, and a directory removed and made anew at the
// same path is another one, locked afresh.
int PosixStorage::lock_for(const std::string& dir, int& dir_fd) {
  int fd = -1;
  if (int error = dostools::host::open_directory(dir, fd)) return error;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  for (auto& [held_fd, lock] : locks_) {
    if (lock.device == st.st_dev && lock.inode == st.st_ino) {
      ::close(fd);
      ++lock.users;
      dir_fd = held_fd;
      return 0;
    }
  }
  const int error = dostools::host::lock_directory(fd, kDialogLockWaitMilliseconds);
  if (error != 0 && error != ENOLCK) {
    ::close(fd);
    return error;
  }
  locks_[fd] = DirectoryLock{st.st_dev, st.st_ino, 1};
  dir_fd = fd;
  return 0;
}

void PosixStorage::unlock(int dir_fd) {
  auto held = locks_.find(dir_fd);
  if (held == locks_.end() || --held->second.users > 0) return;
  ::close(dir_fd);
  locks_.erase(held);
}

// A file just created keeps its name after a power failure only once its directory is synced.
int PosixStorage::sync_directory(int dir_fd, int handle) {
  const int error = sync(dir_fd);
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

// Loops because pread may return less than asked. The end of the file is no error: 100 bytes asked
// at offset 950 of a 1000-byte file give 0 with got at 50, so callers must look at got.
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
      // The file-size limit gets a plain cause here; other errors go back as their number alone.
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
    unlock(file->second.dir_fd);
    written_.erase(file);
  }
  return result;
}

// The name is removed while the directory is still locked, and only while it names the file.
int PosixStorage::abandon(int handle) {
  auto file = written_.find(handle);
  if (file != written_.end() && file->second.created) {
    struct stat open_file {};
    struct stat named {};
    const Written& written = file->second;
    if (fstat(handle, &open_file) == 0 &&
        fstatat(written.dir_fd, written.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino) {
      unlinkat(written.dir_fd, written.name.c_str(), 0);
    }
  }
  return close(handle);
}

int PosixStorage::sync(int handle) {
  return dostools::host::sync(handle);
}

int PosixStorage::link_count(int handle, std::uint64_t& links) {
  struct stat st {};
  if (fstat(handle, &st) != 0) return errno;
  links = static_cast<std::uint64_t>(st.st_nlink);
  return 0;
}

// Fails with EEXIST when the name is taken, even by a link to nothing, and leaves what stands
// there untouched.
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

int PosixStorage::file_state(int handle, dostools::FileState& state) {
  return dostools::host::file_state(handle, state);
}

int PosixStorage::path_kind(const std::string& path, EntryKind& kind) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return errno;
    kind = EntryKind::kMissing;
    return 0;
  }
  kind = dostools::host::kind_of(st.st_mode);
  return 0;
}

}  // namespace mergeloom
