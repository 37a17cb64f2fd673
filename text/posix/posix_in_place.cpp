// Files converted in place: a directory's descriptor, its lock, a temporary file in it that no
// other name reaches until its commit, and the commit as one rename. The calls that both
// programs' outputs make are the shared ones (output_directory.h).
#include "posix_in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <utility>

#include "directory_calls.h"

namespace text::host_files {
namespace {

constexpr mode_t kPermissionBits = 07777;
constexpr int kNameAttempts = 100;
// This program's temporary names, and those its earlier versions gave.
constexpr dostools::TemporaryNames kTemporaryNames{"text", ".text-in-place-", ".tmp"};
static_assert(EWOULDBLOCK == 11, "the logic names another run's lock by this number");
static_assert(ENOLCK == 37, "the logic names a host that cannot lock by this number");
static_assert(ENAMETOOLONG == 36, "the logic names a name too long by this number");

// The temporary files not yet committed: the name each was created under, or none for a file
// made without a name (O_TMPFILE), and the name of the file it is for.
struct Temporary {
  std::string name;
  std::string for_name;
};
std::map<Handle, Temporary>& temporaries() {
  static std::map<Handle, Temporary> names;
  return names;
}

std::uint64_t random_number() {
  static std::mt19937_64 random(std::random_device{}());
  return random();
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
  facts.size = static_cast<std::uint64_t>(info.st_size);
  facts.modified_seconds = info.st_mtim.tv_sec;
  facts.modified_nanoseconds = info.st_mtim.tv_nsec;
  facts.changed_seconds = info.st_ctim.tv_sec;
  facts.changed_nanoseconds = info.st_ctim.tv_nsec;
  return facts;
}

}  // namespace

Handle open_directory(std::string_view path, int& error) {
  int fd = kNoHandle;
  error = dostools::host::open_directory(std::string(path), fd);
  return error == 0 ? fd : kNoHandle;
}

int lock_directory(Handle directory) {
  return dostools::host::lock_directory(directory, dostools::kLockWaitMilliseconds);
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

Handle create_temporary(Handle directory, std::string_view name, int& error) {
  int fd = kNoHandle;
  std::string temporary;
  error = dostools::host::create_temporary(directory, kTemporaryNames, name, fd, temporary);
  if (error != 0) return kNoHandle;
  temporaries()[fd] = Temporary{temporary, std::string(name)};
  return fd;
}

int keep_owner(Handle file, const FileFacts& facts, bool& group_kept) {
  dostools::OwnerKept kept = dostools::OwnerKept::kBoth;
  const int error = dostools::host::keep_owner(file, facts.owner, facts.group, kept);
  group_kept = kept != dostools::OwnerKept::kNeither;
  return error;
}

int keep_mode(Handle file, const FileFacts& facts) {
  return dostools::host::keep_mode(file, facts.mode);
}

int keep_modification_time(Handle file, const FileFacts& facts) {
  return dostools::host::keep_modification_time(file, facts.modified_seconds,
                                                facts.modified_nanoseconds);
}

int sync(Handle handle) {
  return dostools::host::sync(handle);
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
    const std::string step = dostools::temporary_name(kTemporaryNames, to, random_number());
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
  Temporary& made = names[temporary];
  if (made.name.empty()) {
    if (const int error = dostools::host::name_temporary(directory, temporary, kTemporaryNames,
                                                         made.for_name, made.name);
        error != 0) {
      made.name.clear();
      return error;
    }
  }
  if (const int error = dostools::host::rename_entry(directory, made.name, std::string(name), true);
      error != 0) {
    return error;
  }
  names.erase(temporary);
  return 0;
}

void discard(Handle directory, Handle temporary) {
  auto& names = temporaries();
  if (const auto it = names.find(temporary); it != names.end()) {
    if (!it->second.name.empty()) ::unlinkat(directory, it->second.name.c_str(), 0);
    names.erase(it);
  }
  ::close(temporary);
}

void remove_leftovers(Handle directory) {
  // Each directory is looked through once a run: a run over many files in one directory would
  // otherwise read the whole directory again for every file.
  static std::set<std::pair<dev_t, ino_t>> looked_through;
  struct stat self;
  if (::fstat(directory, &self) != 0) return;
  if (!looked_through.emplace(self.st_dev, self.st_ino).second) return;
  dostools::host::remove_leftovers(directory, kTemporaryNames);
}

}  // namespace text::host_files
