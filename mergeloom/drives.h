#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common_names.h"
#include "storage.h"

namespace mergeloom {

// A file of the run opened through Drives. Its failures are thrown as DosError with the
// converter's error numbers (the host's errors are turned into them in one place, host_errors.cpp).
class DosFile {
 public:
  DosFile() = default;
  DosFile(Storage& storage, int handle, std::string host_path, bool writable = false);
  DosFile(DosFile&&) noexcept;
  DosFile& operator=(DosFile&&) noexcept;
  ~DosFile();  // closes quietly if still open

  bool is_open() const;
  std::uint64_t size();
  // The file's size and modification time (raised like a read).
  dostools::FileState stamp();
  std::size_t read_at(std::uint64_t offset, void* data, std::size_t count);
  void write_at(std::uint64_t offset, const void* data, std::size_t count);
  void truncate(std::uint64_t size);
  // As read_at and write_at, but a failure is returned as its error number (0: none), with the
  // bytes read, or written, before it.
  int try_read_at(std::uint64_t offset, void* data, std::size_t count, std::size_t& got);
  int try_write_at(std::uint64_t offset, const void* data, std::size_t count, std::size_t& written);
  // The host's error (an errno value) of the last try_read_at or try_write_at; 0 after one that
  // went well.
  int last_host_error() const { return host_error_; }
  // Releases the handle. A file opened for writing raises the error the host reports at its
  // close (the handle is released all the same); the close of a file only read reports nothing.
  void close();
  // Releases the handle of a file opened for writing, and removes the file when this open created
  // it (see Storage::abandon); nothing is reported.
  void abandon();
  // The host path of the file, with its name as found on the disk.
  const std::string& host_path() const { return host_path_; }

  // For the files written to. Asks the disk to hold every byte written (raised like a write).
  void sync();
  // Whether a directory still names the open file (raised like a read).
  bool is_linked();
  // After a close that failed: opens the file at its path again, for reading and writing.
  void reopen();
  // The open file lost its last name: creates a file at its path holding exactly its bytes and
  // goes on with that one. A failure leaves the old one open, to try again.
  void write_anew();
  // Writes every byte of the file again where it stands: after a sync that failed the host may
  // have dropped the bytes it could not write, and a later sync would not cover them.
  void rewrite();

 private:
  void release();  // closes without asking how it went
  void copy_into(int target);

  Storage* storage_ = nullptr;
  int handle_ = -1;
  std::string host_path_;
  bool writable_ = false;
  int host_error_ = 0;
};

// Drive letters and DOS paths ("A:SALES.HDR") on the host: A to Y (either case) and '@' stand for
// the current directory unless mapped to a directory of their own. Names are matched without
// regard to case (of the ASCII letters); a new file is created with the name exactly as built.
// With a code page, a name's bytes past ASCII are also its characters: such a name is found on
// the host in UTF-8 (decoded with the page) or as its bytes, and a new file gets the UTF-8.
class Drives {
 public:
  explicit Drives(Storage& storage, const CodePage* code_page = nullptr);
  // Maps a drive letter (either case) to a host directory.
  void map_drive(char letter, std::string directory);

  // The directory drive `letter` is mapped to (--drive), when that directory does not exist;
  // nothing for a drive that is not mapped or whose directory is there.
  std::optional<std::string> missing_mapping(char letter);

  // Opens a file that must exist. Throws DosError 64 (improper path), 71 (drive not ready),
  // 53 (not found), 72 (any other failure).
  DosFile open_existing(std::string_view dos_path);
  // Opens a file for reading and writing, creating it when missing. Throws 64, 67, 70, 71, 72.
  DosFile open_or_create(std::string_view dos_path);
  // Creates a file that is not there yet, in any case of its name: no value when it is there.
  // Throws 64, 67, 70, 71, 72.
  std::optional<DosFile> create_new(std::string_view dos_path);
  // The host path of the file a DOS path finds (its name in the case found on the disk), or an
  // empty text when there is none. Throws DosError 64 and 71 like open_existing.
  std::string found_host_path(std::string_view dos_path);

  // The host path a DOS path names on its drive: the drive's directory, '/', the name as built.
  // Throws DosError 64 for an improper path.
  std::string host_path(std::string_view dos_path) const;

 private:
  const std::string& directory_of(char drive) const;
  // The drive's directory as the start of a host path, ending in '/'.
  std::string directory_path(char drive) const;
  // A DOS name as the host holds it: in UTF-8 by the code page, when there is one.
  std::string host_name(std::string_view name) const;
  // Checks the drive's directory and looks for the name in it without regard to case. Returns
  // the name found, or an empty text.
  std::string find_name(const std::string& directory, std::string_view name);

  Storage& storage_;
  const CodePage* page_;
  std::map<char, std::string> mapped_;
};

// Whether a DOS path is improper (error 64): its drive character, an empty name, a control
// character, or a character that a DOS name never holds and that could change a host path.
bool is_improper_path(std::string_view dos_path);

}  // namespace mergeloom
