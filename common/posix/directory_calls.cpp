/*
 * Creates, names, renames and sweeps temporary output files through Linux calls relative to an
 * open directory descriptor. The steps build on each other: a caller opens and locks the
 * directory, clears leftovers, creates a temporary, gives it a name if it has none, and renames it
 * to the final one. The name string carries the state between creation and naming: empty means
 * that the file is reachable only through its descriptor. The sweep reports no failure to its
 * caller.
 */
#include "directory_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>

namespace dostools::host {
namespace {

constexpr mode_t kPrivateMode = 0600;
constexpr int kLockPollMicroseconds = 2000;
constexpr int kNameAttempts = 1000;  // random names tried before a creation gives up
constexpr char kOwnDescriptors[] = "/proc/self/fd/";

int result_of(int returned) {
  return returned == 0 ? 0 : errno;
}

std::uint64_t random_number() {
  static std::mt19937_64 random(std::random_device{}());
  return random();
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

// An entry that cannot be examined counts as not ours and stays. Without AT_SYMLINK_NOFOLLOW a
// link under a matching name would be judged by its target.
bool is_own_leftover(int dir, const char* name) {
  struct stat st {};
  return ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
         st.st_uid == ::geteuid() && st.st_nlink == 1;
}

}  // namespace

int open_directory(const std::string& path, int& dir) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  dir = fd;
  return 0;
}

int lock_directory(int dir, int wait_milliseconds) {
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (::flock(dir, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    // A file system that locks no directory (a network one emulating flock on byte ranges).
    if (errno == ENOLCK || errno == EBADF || errno == EINVAL || errno == EOPNOTSUPP ||
        errno == ENOSYS) {
      return ENOLCK;
    }
    if (errno != EWOULDBLOCK) return errno;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative: from 10.9 s to 12.1 s this gives 2000 - 800 = 1200 ms.
    // The limit is tested after an attempt, so a wait of 0 still tries the lock once.
    const long long waited =
        (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (waited >= wait_milliseconds) return EWOULDBLOCK;
    const timespec pause{0, kLockPollMicroseconds * 1000L};
    nanosleep(&pause, nullptr);
  }
}

void remove_leftovers(int dir, const TemporaryNames& scheme) {
  // A second open gives the listing its own descriptor and read position, which closedir then
  // closes; `dir` stays open and keeps its flock lock.
  const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(entries)) {
    if (is_temporary_name(scheme, entry->d_name) && is_own_leftover(dir, entry->d_name)) {
      ::unlinkat(dir, entry->d_name, 0);
    }
  }
  ::closedir(entries);
}

int create_temporary(int dir, const TemporaryNames& scheme, std::string_view output_name, int& file,
                     std::string& name) {
  if (output_name.size() > kNameLimit) return ENAMETOOLONG;
  if (can_name_unnamed_files()) {
    const int fd = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, kPrivateMode);
    if (fd >= 0) {
      name.clear();
      file = fd;
      return 0;
    }
    // Only errors that mean "not supported here" lead on to a named file; others, such as a full
    // disk, go back to the caller.
    if (!lacks_unnamed_files(errno)) return errno;
  }
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string candidate = temporary_name(scheme, output_name, random_number());
    // O_EXCL makes the check and the creation one step, so a name already taken, even by a
    // symbolic link, fails with EEXIST and the next turn draws another number.
    const int fd = ::openat(dir, candidate.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateMode);
    if (fd >= 0) {
      name = candidate;
      file = fd;
      return 0;
    }
    if (errno != EEXIST && errno != EINTR) return errno;
  }
  return EEXIST;
}

int name_temporary(int dir, int file, const TemporaryNames& scheme, std::string_view output_name,
                   std::string& name) {
  if (!name.empty()) return 0;
  const std::string own = kOwnDescriptors + std::to_string(file);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string candidate = temporary_name(scheme, output_name, random_number());
    // AT_SYMLINK_FOLLOW makes linkat link the open file behind the /proc entry, not the entry
    // itself.
    if (::linkat(AT_FDCWD, own.c_str(), dir, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
        ::linkat(file, "", dir, candidate.c_str(), AT_EMPTY_PATH) == 0) {
      name = candidate;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int rename_entry(int dir, const std::string& from, const std::string& to, bool replace) {
  if (replace) return result_of(::renameat(dir, from.c_str(), dir, to.c_str()));
  if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // EEXIST returns here, so an existing `to` is left as it is; only errors that mean the flag is
  // not supported reach the fallback.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // A file system without the exclusive rename: a new link fails when the name exists.
  if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) != 0) return errno;
  ::unlinkat(dir, from.c_str(), 0);
  return 0;
}

int file_state(int file, FileState& state) {
  struct stat st {};
  if (::fstat(file, &st) != 0) return errno;
  state.size = static_cast<std::uint64_t>(st.st_size);
  state.modified_seconds = st.st_mtim.tv_sec;
  state.modified_nanoseconds = st.st_mtim.tv_nsec;
  state.changed_seconds = st.st_ctim.tv_sec;
  state.changed_nanoseconds = st.st_ctim.tv_nsec;
  return 0;
}

int keep_owner(int file, unsigned owner, unsigned group, OwnerKept& kept) {
  kept = OwnerKept::kBoth;
  if (::fchown(file, owner, group) == 0) return 0;
  // Saved before the second fchown can overwrite it. The error is returned even when the group was
  // kept, so `kept` must be read along with it.
  const int error = errno;
  kept = ::fchown(file, static_cast<uid_t>(-1), group) == 0 ? OwnerKept::kGroupOnly
                                                            : OwnerKept::kNeither;
  return error;
}

// A change of owner can clear the set-user-ID and set-group-ID bits, so a mode that must last is
// set after keep_owner.
int keep_mode(int file, unsigned mode) {
  return result_of(::fchmod(file, static_cast<mode_t>(mode)));
}

int keep_modification_time(int file, std::int64_t seconds, std::int64_t nanoseconds) {
  // The first element is the access time, which UTIME_OMIT leaves unchanged.
  const struct timespec times[2] = {{0, UTIME_OMIT},
                                    {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)}};
  return result_of(::futimens(file, times));
}

int sync(int descriptor) {
  int result = 0;
  do {
    // Only an interrupted call is repeated. After another error a second fsync could succeed
    // although data was lost, so the first error is returned.
    result = ::fsync(descriptor);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

EntryKind kind_of(unsigned mode) {
  if (S_ISREG(mode)) return EntryKind::kRegular;
  if (S_ISDIR(mode)) return EntryKind::kDirectory;
  if (S_ISLNK(mode)) return EntryKind::kSymlink;
  if (S_ISFIFO(mode)) return EntryKind::kFifo;
  if (S_ISSOCK(mode)) return EntryKind::kSocket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return EntryKind::kDevice;
  return EntryKind::kOther;
}

}  // namespace dostools::host
