/*
 * Does the file system work behind committing an output: a temporary file is made, filled, given
 * its attributes and then renamed or linked to its final name. Entries are addressed by a
 * directory descriptor and a name in it, while contents and attributes go through the descriptor
 * of an open file. Looking up, opening, copying and linking are done here with system calls;
 * locking, temporary files, attributes, renaming and syncing are passed to the host helpers.
 * Failures come back as errno values, and the naming scheme is the one state kept between calls.
 */
#include "posix_output_directory.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <random>
#include <vector>

#include "directory_calls.h"

namespace dostools {
namespace {

constexpr mode_t kPermissionBits = 07777;
constexpr mode_t kNewFileMode = 0666;
// Serves two ways: 128 KiB is the buffer of copy_by_reading, and 64 times that, 8 MiB, is the most
// asked of one copy_file_range call.
constexpr std::size_t kCopyBuffer = 128 * 1024;
constexpr int kNameAttempts = 100;  // step names tried before a second name gives up

// Seeded once, at the first call. A number that leads to a name already taken does no harm, as
// link_entry then draws another.
std::uint64_t random_number() {
  static std::mt19937_64 random(std::random_device{}());
  return random();
}

// `info` is a reference, so the call made in the caller's argument list has filled it before this
// body reads it. The facts are reset first, so a failure leaves none from an earlier use, and
// errno must still be that of the call.
int facts_from(int result, const struct stat& info, EntryFacts& facts) {
  facts = EntryFacts{};
  if (result != 0) return errno;
  facts.kind = host::kind_of(info.st_mode);
  facts.device = info.st_dev;
  facts.inode = info.st_ino;
  facts.links = info.st_nlink;
  // Drops the file type bits: 0100640 becomes 0640. The set-ID and sticky bits stay.
  facts.mode = info.st_mode & kPermissionBits;
  facts.owner = info.st_uid;
  facts.group = info.st_gid;
  facts.state.size = static_cast<std::uint64_t>(info.st_size);
  facts.state.modified_seconds = info.st_mtim.tv_sec;
  facts.state.modified_nanoseconds = info.st_mtim.tv_nsec;
  facts.state.changed_seconds = info.st_ctim.tv_sec;
  facts.state.changed_nanoseconds = info.st_ctim.tv_nsec;
  return 0;
}

int result_of(int returned) {
  return returned == 0 ? 0 : errno;
}

// Copies from offset 0 to the end with explicit offsets, so the position of neither descriptor
// matters or moves.
int copy_by_reading(int from, int to) {
  std::vector<unsigned char> buffer(kCopyBuffer);
  for (off_t at = 0;;) {
    const ssize_t got = pread(from, buffer.data(), buffer.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    // One pwrite may take less than it is given: of 100 bytes with 60 taken, the next round writes
    // 40, from 60 further on in both the buffer and the file.
    for (ssize_t done = 0; done < got;) {
      const ssize_t n =
          pwrite(to, buffer.data() + done, static_cast<std::size_t>(got - done), at + done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      // Without this, a write that takes nothing and reports no error would be repeated for ever.
      if (n == 0) return ENOSPC;
      done += n;
    }
    at += got;
  }
}

}  // namespace

int PosixOutputDirectory::open_directory(const std::string& path, int& dir) {
  return host::open_directory(path, dir);
}

int PosixOutputDirectory::lock_directory(int dir, int wait_milliseconds) {
  return host::lock_directory(dir, wait_milliseconds);
}

int PosixOutputDirectory::remove_leftovers(int dir) {
  host::remove_leftovers(dir, scheme_);
  return 0;
}

int PosixOutputDirectory::facts_at(int dir, const std::string& name, EntryFacts& facts) {
  struct stat info {};
  return facts_from(::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW), info, facts);
}

int PosixOutputDirectory::facts_of(int handle, EntryFacts& facts) {
  struct stat info {};
  return facts_from(::fstat(handle, &info), info, facts);
}

int PosixOutputDirectory::open_entry(int dir, const std::string& name, int& handle) {
  int fd = -1;
  do {
    // O_NOFOLLOW makes a symbolic link fail with ELOOP, and O_NONBLOCK lets the open of a FIFO
    // return at once instead of waiting for a writer.
    fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat info {};
  // The kind is checked on the open descriptor, not on the name, which could have come to mean
  // another file in between.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = S_ISREG(info.st_mode) ? errno : EINVAL;
    ::close(fd);
    return error;
  }
  handle = fd;
  return 0;
}

int PosixOutputDirectory::create_temporary(int dir, const std::string& output_name, int& handle,
                                           std::string& name) {
  return host::create_temporary(dir, scheme_, output_name, handle, name);
}

int PosixOutputDirectory::name_temporary(int dir, int handle, const std::string& output_name,
                                         std::string& name) {
  return host::name_temporary(dir, handle, scheme_, output_name, name);
}

int PosixOutputDirectory::copy_contents(int from, int to) {
  // A clone shares the blocks of the whole file where the file system can do that; a failure of
  // any sort just leads on to copying.
  if (::ioctl(to, FICLONE, from) == 0) return 0;
  for (;;) {
    // With null offsets the call uses and moves both descriptors' own positions, so each round
    // goes on where the last ended, until 0 marks the end of `from`.
    const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, kCopyBuffer * 64, 0);
    if (n > 0) continue;
    if (n == 0) return 0;
    if (errno == EINTR) continue;
    // These errors are taken to mean that the call cannot serve this pair of files; others, such
    // as ENOSPC, are returned.
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP &&
        errno != EBADF) {
      return errno;
    }
    // Nothing was copied by a call that is not offered here: copied by reading.
    if (::lseek(to, 0, SEEK_CUR) != 0) return EIO;
    return copy_by_reading(from, to);
  }
}

int PosixOutputDirectory::keep_owner(int handle, unsigned owner, unsigned group, OwnerKept& kept) {
  return host::keep_owner(handle, owner, group, kept);
}

int PosixOutputDirectory::keep_mode(int handle, unsigned mode) {
  return host::keep_mode(handle, mode);
}

int PosixOutputDirectory::keep_modification_time(int handle, std::int64_t seconds,
                                                 std::int64_t nanoseconds) {
  return host::keep_modification_time(handle, seconds, nanoseconds);
}

unsigned PosixOutputDirectory::new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // With a mask of 022 this gives 0644.
  return kNewFileMode & ~mask;
}

int PosixOutputDirectory::link_entry(int dir, const std::string& from, const std::string& to) {
  if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) == 0) return 0;
  if (errno != EEXIST) return errno;
  // A second name that is the file itself is already what it is to be (and a rename of one name
  // of a file over another of its names does nothing, which would leave the step's name behind).
  struct stat file {};
  struct stat old {};
  if (::fstatat(dir, from.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0 &&
      ::fstatat(dir, to.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && file.st_dev == old.st_dev &&
      file.st_ino == old.st_ino) {
    return 0;
  }
  // An old file at `to` is replaced in one step: the new name is linked under one of its own
  // first.
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string step = temporary_name(scheme_, to, random_number());
    if (::linkat(dir, from.c_str(), dir, step.c_str(), 0) != 0) {
      // The step name is taken: another is drawn.
      if (errno == EEXIST) continue;
      return errno;
    }
    if (::renameat(dir, step.c_str(), dir, to.c_str()) == 0) {
      ::unlinkat(dir, step.c_str(), 0);  // still there only if `to` became the file
      return 0;
    }
    // Saved before the unlinkat below, which may change errno.
    const int error = errno;
    ::unlinkat(dir, step.c_str(), 0);
    return error;
  }
  return EEXIST;
}

int PosixOutputDirectory::rename_entry(int dir, const std::string& from, const std::string& to,
                                       bool replace) {
  return host::rename_entry(dir, from, to, replace);
}

int PosixOutputDirectory::remove_entry(int dir, const std::string& name) {
  return result_of(::unlinkat(dir, name.c_str(), 0));
}

int PosixOutputDirectory::sync(int handle) {
  return host::sync(handle);
}

int PosixOutputDirectory::close(int handle) {
  return result_of(::close(handle));
}

}  // namespace dostools
