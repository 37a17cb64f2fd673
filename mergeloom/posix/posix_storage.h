#pragma once

#include <map>
#include <string>

#include "storage.h"

namespace mergeloom {

// How long the dialog waits for a run that writes into the merge file's directory.
inline constexpr int kDialogLockWaitMilliseconds = 3000;

// The host's own file system. Handles are file descriptors.
class PosixStorage final : public Storage {
 public:
  int directory_exists(const std::string& dir) override;
  int list_directory(const std::string& dir, std::vector<std::string>& names) override;
  int open_for_reading(const std::string& path, int& handle) override;
  int open_for_update(const std::string& path, bool create, int& handle) override;
  int file_size(int handle, std::uint64_t& size) override;
  int file_stamp(int handle, FileStamp& stamp) override;
  int read_at(int handle, std::uint64_t offset, void* data, std::size_t count,
              std::size_t& got) override;
  int write_counted_at(int handle, std::uint64_t offset, const void* data, std::size_t count,
                       std::size_t& written) override;
  int close(int handle) override;
  int sync(int handle) override;
  int link_count(int handle, std::uint64_t& links) override;
  int truncate(int handle, std::uint64_t size) override;
  int create_new(const std::string& path, int& handle) override;
  int rename(const std::string& from, const std::string& to) override;
  int remove(const std::string& path) override;
  int path_kind(const std::string& path, EntryKind& kind) override;
  int open_directory(const std::string& dir, int& handle) override;
  int lock_directory(int dir, int wait_milliseconds) override;
  int entry_kind(int dir, const std::string& name, EntryKind& kind) override;
  int open_entry(int dir, const std::string& name, int& handle) override;
  int is_entry(int dir, const std::string& name, int handle, bool& same) override;
  int create_temporary(int dir, const std::string& output_name, int& handle,
                       std::string& name) override;
  int name_temporary(int dir, int handle, const std::string& output_name,
                     std::string& name) override;
  int copy_contents(int from, int to) override;
  int take_attributes(int from, int to) override;
  int rename_entry(int dir, const std::string& from, const std::string& to, bool replace) override;
  int remove_entry(int dir, const std::string& name) override;

  // The plain cause of the last failure to open or write the file written in place that its
  // error number cannot tell (its directory locked by another run, a link to nothing or a file
  // that is not a regular one at its name, the file-size limit, no descriptors or memory left),
  // as "PATH: cause"; empty when there is none or the file was opened since. For the line on
  // standard error after the dialog.
  const std::string& plain_cause() const { return plain_cause_; }

 private:
  struct DirectoryLock {
    int fd;
    int users;  // the files open for update in the directory
  };
  struct Written {
    std::string path;
    std::string dir;
  };
  static std::string directory_part(const std::string& path);
  int lock_for(const std::string& dir);
  void unlock_for(const std::string& dir);
  int sync_directory(const std::string& dir, int handle);
  void note_cause(int handle, int error);

  std::map<std::string, DirectoryLock> locks_;
  std::map<int, Written> written_;  // the files open for update, by handle
  std::string plain_cause_;
};

}  // namespace mergeloom
