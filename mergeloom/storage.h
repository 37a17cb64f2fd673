#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "output_directory.h"
#include "output_names.h"

namespace mergeloom {

// What stands at a name in a directory.
using dostools::EntryKind;

// The host file system, seen through the few calls the converter makes by path (the batch
// outputs make theirs through dostools::OutputDirectory, on the same handles). Every call returns 0
// or the host's error code (an errno value). The real one (posix_storage.cpp) is the only code that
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
  // The open file's size and its modification and change times.
  virtual int file_state(int handle, dostools::FileState& state) = 0;

  // For outputs that must never be left half-written.
  // Creates a new file for reading and writing; EEXIST when a file of that name is there.
  virtual int create_new(const std::string& path, int& handle) = 0;
  // Gives the file `from` the name `to` in one step, in place of any file named `to`.
  virtual int rename(const std::string& from, const std::string& to) = 0;
  virtual int remove(const std::string& path) = 0;

  // What the path names, a link followed (kMissing when nothing, or a dangling link).
  virtual int path_kind(const std::string& path, EntryKind& kind) = 0;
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
