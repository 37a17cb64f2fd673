// Files converted in place: a directory's descriptor, its lock, a temporary file in it that no
// other name reaches until its commit, and the commit as one rename.
#include "posix_in_place.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <utility>

namespace text::host_files {
namespace {

constexpr mode_t kTemporaryMode = 0600;
constexpr mode_t kPermissionBits = 07777;
constexpr auto kLockWait = std::chrono::seconds(5);
constexpr auto kLockRetry = std::chrono::milliseconds(20);
constexpr const char* kTemporaryPrefix = ".text-in-place-";
constexpr const char* kTemporarySuffix = ".tmp";
constexpr int kNameAttempts = 100;
constexpr const char* kOwnDescriptors = "/proc/self/fd/";
static_assert(EWOULDBLOCK == 11, "the logic names another run's lock by this number");

// The temporary files not yet committed: the name each was created under, or none for a file
// made without a name (O_TMPFILE).
std::map<Handle, std::string>& temporaries() {
  static std::map<Handle, std::string> names;
  return names;
}

// A name for a temporary file, recognisable as this program's.
std::string temporary_name() {
  static std::mt19937_64 random(std::random_device{}());
  constexpr char kDigits[] = "0123456789abcdef";
  std::string name = kTemporaryPrefix;
  std::uint64_t bits = random();
  for (int i = 0; i < 16; ++i, bits >>= 4) name += kDigits[bits & 0xf];
  return name + kTemporarySuffix;
}

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::directory;
  if (S_ISLNK(mode)) return FileKind::symlink;
  if (S_ISFIFO(mode)) return FileKind::fifo;
  return FileKind::other;
}

FileFacts facts_from(int result, const struct stat& info) {
  FileFacts facts;
  if (result != 0) {
    facts.error = errno;
    return facts;
  }
  facts.kind = kind_of(info.st_mode);
  facts.device = info.st_dev;
  facts.inode = info.st_ino;
  facts.links = info.st_nlink;
  facts.mode = info.st_mode & kPermissionBits;
  facts.owner = info.st_uid;
  facts.group = info.st_gid;
  facts.modified_seconds = info.st_mtim.tv_sec;
  facts.modified_nanoseconds = info.st_mtim.tv_nsec;
  return facts;
}

int result_of(int returned) {
  return returned == 0 ? 0 : errno;
}

// Gives the file open under handle a name of its own in the directory: a file made without a
// name is linked there through its descriptor.
int name_unnamed(Handle directory, Handle file, std::string& name) {
  const std::string descriptor = kOwnDescriptors + std::to_string(file);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    name = temporary_name();
    if (::linkat(AT_FDCWD, descriptor.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return 0;
    }
    if (errno == EEXIST) continue;
    if (::linkat(file, "", directory, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    return errno == EEXIST ? EEXIST : errno;
  }
  return EEXIST;
}

}  // namespace

Handle open_directory(std::string_view path, int& error) {
  const std::string given(path);
  const int fd = ::open(given.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) error = errno;
  return fd < 0 ? kNoHandle : fd;
}

int lock_directory(Handle directory) {
  const auto deadline = std::chrono::steady_clock::now() + kLockWait;
  for (;;) {
    if (::flock(directory, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return errno;
    if (std::chrono::steady_clock::now() >= deadline) return EWOULDBLOCK;
    std::this_thread::sleep_for(kLockRetry);
  }
}

FileFacts facts_at(Handle directory, std::string_view name) {
  struct stat info;
  const std::string given(name);
  return facts_from(::fstatat(directory, given.c_str(), &info, AT_SYMLINK_NOFOLLOW), info);
}

FileFacts facts_of(Handle file) {
  struct stat info;
  return facts_from(::fstat(file, &info), info);
}

std::string resolve_link(std::string_view path, int& error) {
  const std::string given(path);
  char resolved[PATH_MAX];
  if (::realpath(given.c_str(), resolved) == nullptr) {
    error = errno;
    return {};
  }
  return resolved;
}

Handle open_at(Handle directory, std::string_view name, int& error) {
  const std::string given(name);
  const int fd =
      ::openat(directory, given.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) error = errno;
  return fd < 0 ? kNoHandle : fd;
}

int rewind(Handle file) {
  return ::lseek(file, 0, SEEK_SET) == 0 ? 0 : errno;
}

namespace {

// Whether a file made without a name can be given one at its commit: through its descriptor's
// entry in /proc (linkat with AT_EMPTY_PATH needs a privilege most users lack).
bool can_name_unnamed_files() {
  static const bool can = ::access(kOwnDescriptors, X_OK) == 0;
  return can;
}

}  // namespace

Handle create_temporary(Handle directory, int& error) {
  int fd = can_name_unnamed_files()
               ? ::openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kTemporaryMode)
               : -1;
  if (fd >= 0) {
    temporaries()[fd] = std::string();
    return fd;
  }
  // A file system without unnamed files: a new name of this program's, never an existing file.
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = temporary_name();
    fd = ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  kTemporaryMode);
    if (fd >= 0) {
      temporaries()[fd] = name;
      return fd;
    }
    if (errno != EEXIST) break;
  }
  error = errno;
  return kNoHandle;
}

int keep_owner(Handle file, const FileFacts& facts, bool& group_kept) {
  group_kept = true;
  if (::fchown(file, facts.owner, facts.group) == 0) return 0;
  const int error = errno;
  group_kept = ::fchown(file, static_cast<uid_t>(-1), facts.group) == 0;
  return error;
}

int keep_mode(Handle file, const FileFacts& facts) {
  return result_of(::fchmod(file, facts.mode));
}

int keep_modification_time(Handle file, const FileFacts& facts) {
  const struct timespec times[2] = {
      {0, UTIME_OMIT},
      {static_cast<time_t>(facts.modified_seconds), static_cast<long>(facts.modified_nanoseconds)}};
  return result_of(::futimens(file, times));
}

int sync(Handle handle) {
  return result_of(::fsync(handle));
}

int link_backup(Handle directory, std::string_view name, std::string_view backup) {
  const std::string from(name);
  const std::string to(backup);
  if (::linkat(directory, from.c_str(), directory, to.c_str(), 0) == 0) return 0;
  if (errno != EEXIST) return errno;
  // A backup that is the file itself is already what it is to be (and a rename of one name of a
  // file over another of its names does nothing, which would leave the step's name behind).
  struct stat file;
  struct stat old;
  if (::fstatat(directory, from.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0 &&
      ::fstatat(directory, to.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
      file.st_dev == old.st_dev && file.st_ino == old.st_ino) {
    return 0;
  }
  // An old backup is replaced in one step: the new one is linked under a name of its own first.
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string step = temporary_name();
    if (::linkat(directory, from.c_str(), directory, step.c_str(), 0) != 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    if (::renameat(directory, step.c_str(), directory, to.c_str()) == 0) {
      ::unlinkat(directory, step.c_str(), 0);  // still there only if the backup became the file
      return 0;
    }
    const int error = errno;
    ::unlinkat(directory, step.c_str(), 0);
    return error;
  }
  return EEXIST;
}

int commit(Handle directory, Handle temporary, std::string_view name) {
  auto& names = temporaries();
  std::string& temporary_name = names[temporary];
  if (temporary_name.empty()) {
    if (const int error = name_unnamed(directory, temporary, temporary_name); error != 0) {
      temporary_name.clear();
      return error;
    }
  }
  const std::string target(name);
  if (::renameat(directory, temporary_name.c_str(), directory, target.c_str()) != 0) return errno;
  names.erase(temporary);
  return 0;
}

void discard(Handle directory, Handle temporary) {
  auto& names = temporaries();
  if (const auto it = names.find(temporary); it != names.end()) {
    if (!it->second.empty()) ::unlinkat(directory, it->second.c_str(), 0);
    names.erase(it);
  }
  ::close(temporary);
}

// The names this program gives its temporary files: the prefix, 16 hex digits, the suffix.
bool is_temporary_name(std::string_view name) {
  const std::string_view prefix = kTemporaryPrefix;
  const std::string_view suffix = kTemporarySuffix;
  constexpr std::size_t kDigitCount = 16;
  if (name.size() != prefix.size() + kDigitCount + suffix.size()) return false;
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
  const std::string_view digits = name.substr(prefix.size(), kDigitCount);
  return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

void remove_leftovers(Handle directory) {
  // Each directory is looked through once a run: a run over many files in one directory would
  // otherwise read the whole directory again for every file.
  static std::set<std::pair<dev_t, ino_t>> looked_through;
  struct stat self;
  if (::fstat(directory, &self) != 0) return;
  if (!looked_through.emplace(self.st_dev, self.st_ino).second) return;
  const int listing = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (!is_temporary_name(entry->d_name)) continue;
    struct stat info;
    if (::fstatat(directory, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode)) {
      ::unlinkat(directory, entry->d_name, 0);
    }
  }
  ::closedir(dir);
}

}  // namespace text::host_files
