/*
 * Declares output directory operations on file descriptors. open_directory gives the `dir` that
 * the other calls look names up in, and open_entry and create_temporary give file handles. The
 * object does not keep track of descriptors, so the caller closes each one with close.
 */
#pragma once

#include "output_directory.h"
#include "output_names.h"

namespace dostools {

// The host's own output directories. Handles are file descriptors; the temporary names are
// those of the program's scheme.
class PosixOutputDirectory final : public OutputDirectory {
 public:
  explicit PosixOutputDirectory(const TemporaryNames& scheme) : scheme_(scheme) {}

  int open_directory(const std::string& path, int& dir) override;
  int lock_directory(int dir, int wait_milliseconds) override;
  int remove_leftovers(int dir) override;
  int facts_at(int dir, const std::string& name, EntryFacts& facts) override;
  int facts_of(int handle, EntryFacts& facts) override;
  // Opens regular files only, for reading; `handle` is set only on success.
  int open_entry(int dir, const std::string& name, int& handle) override;
  int create_temporary(int dir, const std::string& output_name, int& handle,
                       std::string& name) override;
  int name_temporary(int dir, int handle, const std::string& output_name,
                     std::string& name) override;
  int copy_contents(int from, int to) override;
  int keep_owner(int handle, unsigned owner, unsigned group, OwnerKept& kept) override;
  int keep_mode(int handle, unsigned mode) override;
  int keep_modification_time(int handle, std::int64_t seconds, std::int64_t nanoseconds) override;
  unsigned new_file_mode() override;
  // Gives `from` the second name `to`, replacing an old file there; `from` stays.
  int link_entry(int dir, const std::string& from, const std::string& to) override;
  int rename_entry(int dir, const std::string& from, const std::string& to, bool replace) override;
  int remove_entry(int dir, const std::string& name) override;
  int sync(int handle) override;
  int close(int handle) override;

 private:
  // Shared by the calls that make temporary names and the one that removes leftovers.
  TemporaryNames scheme_;
};

}  // namespace dostools
