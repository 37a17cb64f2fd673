#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "output_names.h"

namespace mergeloom {

// A file's size and the time of its last change of contents (st_mtime, in nanoseconds), as a
// reader notes them at the opening to tell later whether someone changed the file meanwhile.
// What stands at a name in a directory.
enum class EntryKind { kMissing, kRegular, kDirectory, kSymlink, kFifo, kSocket, kDevice, kOther };

// The host file system, seen through the few calls the converter makes. Every call returns 0 or
// the host's error code (an errno value). The real one (posix_storage.cpp) is the only code that
// touches files; tests use an in-memory one that can make any chosen call fail.
class Storage {
 public:
  virtual ~Storage() = default;

  virtual int directory_exists(const std::string& dir) = 0;  // 0, or ENOENT / ENOTDIR / ...
  // The names of the regular files in `dir` (a link counts as what it points to); other entries
  // are left out.
  virtual int list_directory(const std::string& dir, std::vector<std::string>& names) = 0;
  virtual int open_for_reading(const std::string& path, int& handle) = 0;
  // Opens for reading and writing; creates the file when `create` is set and it does not exist.
  // Never through a symbolic link at the path's last name (ELOOP).
  virtual int open_for_update(const std::string& path, bool create, int& handle) = 0;
  virtual int file_size(int handle, std::uint64_t& size) = 0;
  // Reads up to `count` bytes at `offset`; `got` < `count` only at the end of the file. When the
  // read fails, `got` holds how many bytes were read before the failure.
  virtual int read_at(int handle, std::uint64_t offset, void* data, std::size_t count,
                      std::size_t& got) = 0;
  // Writes all `count` bytes at `offset`, or fails (a short write is ENOSPC); `written` tells
  // how many of the bytes reached the file before a failure (all of them on success).
  virtual int write_counted_at(int handle, std::uint64_t offset, const void* data,
                               std::size_t count, std::size_t& written) = 0;
  // As write_counted_at, for a caller that needs no count.
  int write_at(int handle, std::uint64_t offset, const void* data, std::size_t count) {
    std::size_t written = 0;
    return write_counted_at(handle, offset, data, count, written);
  }
  // Releases the handle even when it reports an error.
  virtual int close(int handle) = 0;
  // Releases a handle of open_for_update; when that open created the file, its name is removed
  // too, while the name still refers to the file. A file that was there before stays.
  virtual int abandon(int handle) = 0;
  // Asks the disk to hold every byte written through the handle (fsync); an error means that
  // bytes handed over by earlier writes may not have arrived.
  virtual int sync(int handle) = 0;
  // How many directory entries name the open file; 0 once its last name was removed.
  virtual int link_count(int handle, std::uint64_t& links) = 0;
  // Makes the file exactly `size` bytes long.
  virtual int truncate(int handle, std::uint64_t size) = 0;

  // For outputs that must never be left half-written.
  // Creates a new file for reading and writing; EEXIST when a file of that name is there.
  virtual int create_new(const std::string& path, int& handle) = 0;
  // Gives the file `from` the name `to` in one step, in place of any file named `to`.
  virtual int rename(const std::string& from, const std::string& to) = 0;
  virtual int remove(const std::string& path) = 0;

  // What the path names, a link followed (kMissing when nothing, or a dangling link).
  virtual int path_kind(const std::string& path, EntryKind& kind) = 0;

  // Outputs written beside their final name and committed whole, in a directory held open (a
  // directory handle, from open_directory) and locked for the time between. A name given with a
  // directory handle is one entry of that directory, never a path.
  virtual int open_directory(const std::string& dir, int& handle) = 0;
  // Takes the directory's exclusive lock, shared by every run that writes an output into it,
  // waiting at most `wait_milliseconds` for a run that holds it; EWOULDBLOCK when it is still
  // held then; ENOLCK when the host cannot lock this directory at all. The lock goes with the
  // directory handle's close.
  virtual int lock_directory(int dir, int wait_milliseconds) = 0;
  // What stands at the name; a link is not followed. No entry is kMissing, with 0.
  virtual int entry_kind(int dir, const std::string& name, EntryKind& kind) = 0;
  // Opens the regular file at the name for reading, never through a link.
  virtual int open_entry(int dir, const std::string& name, int& handle) = 0;
  // Whether the name still refers to the open file `handle`.
  virtual int is_entry(int dir, const std::string& name, int handle, bool& same) = 0;
  // Creates a file for reading and writing that only its owner may read (mode 0600), for the
  // output `output_name`: a file without a name where the file system has them (`name` comes
  // back empty), else one under a name of its own (temporary_name) that was not there.
  virtual int create_temporary(int dir, const std::string& output_name, int& handle,
                               std::string& name) = 0;
  // Gives a file made by create_temporary without a name a temporary name of its own, so that it
  // can be renamed; a file that has a name keeps it.
  virtual int name_temporary(int dir, int handle, const std::string& output_name,
                             std::string& name) = 0;
  // Every byte of `from` into the empty file `to` (a shared copy where the file system has one).
  virtual int copy_contents(int from, int to) = 0;
  // The permission bits of `from` onto `to`, and its owner and group where the host allows; with
  // `from` kNewFile, the permission bits that a new file gets (0666 less the umask). An owner or
  // group that could not be given is no failure: `kept` tells what was kept and `owner_error`
  // why the rest was not (0 when both were).
  virtual int take_attributes(int from, int to, dostools::OwnerKept& kept, int& owner_error) = 0;
  static constexpr int kNewFile = -1;
  // Renames the entry `from` to `to`: in place of any entry named `to` with `replace`, else
  // EEXIST when anything is named `to` (checked and renamed in one step).
  virtual int rename_entry(int dir, const std::string& from, const std::string& to,
                           bool replace) = 0;
  virtual int remove_entry(int dir, const std::string& name) = 0;
  // Removes what runs cut short left in the locked directory: the regular files of the user
  // running the program, with one link, under this program's temporary names; nothing else.
  virtual int remove_leftovers(int dir) = 0;
  // The open file's size and its modification and change times.
  virtual int file_state(int handle, dostools::FileState& state) = 0;
};

// The names of the temporary files of outputs: ".NAME.mergeloom-" and sixteen hexadecimal
// digits (NAME cut to fit the file system's limit), hidden from a plain listing and known as this
// program's by a later run.
inline constexpr dostools::TemporaryNames kTemporaryNames{"mergeloom", "", ""};

inline std::string temporary_name(const std::string& output_name, std::uint64_t random) {
  return dostools::temporary_name(kTemporaryNames, output_name, random);
}

inline bool is_temporary_name(const std::string& name) {
  return dostools::is_temporary_name(kTemporaryNames, name);
}

}  // namespace mergeloom
