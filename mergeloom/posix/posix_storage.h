#pragma once

#include <sys/types.h>

#include <map>
#include <string>

#include "storage.h"

namespace mergeloom {

// How long the dialog waits for a run that writes into the merge file's directory: as long as
// every output of both programs waits.
inline constexpr int kDialogLockWaitMilliseconds = dostools::kLockWaitMilliseconds;

// The host's own file system. Handles are file descriptors.
class PosixStorage final : public Storage {
 public:
  int directory_exists(const std::string& dir) override;
  int list_directory(const std::string& dir, std::vector<std::string>& names) override;
  int open_for_reading(const std::string& path, int& handle) override;
  int open_for_update(const std::string& path, bool create, int& handle) override;
  int file_size(int handle, std::uint64_t& size) override;
  int read_at(int handle, std::uint64_t offset, void* data, std::size_t count,
              std::size_t& got) override;
  int write_counted_at(int handle, std::uint64_t offset, const void* data, std::size_t count,
                       std::size_t& written) override;
  int close(int handle) override;
  int abandon(int handle) override;
  int sync(int handle) override;
  int link_count(int handle, std::uint64_t& links) override;
  int truncate(int handle, std::uint64_t size) override;
  int file_state(int handle, dostools::FileState& state) override;
  int create_new(const std::string& path, int& handle) override;
  int rename(const std::string& from, const std::string& to) override;
  int remove(const std::string& path) override;
  int path_kind(const std::string& path, EntryKind& kind) override;

  // The plain cause of the last failure to open or write the file written in place that its
  // error number cannot tell (its directory locked by another run, a link to nothing or a file
  // that is not a regular one at its name, the file-size limit, no descriptors or memory left),
  // as "PATH: cause"; empty when there is none or the file was opened since. For the line on
  // standard error after the dialog.
  const std::string& plain_cause() const { return plain_cause_; }

 private:
  // A directory locked for the files open for update in it, known by what it is.
  struct DirectoryLock {
    dev_t device;
    ino_t inode;
    int users;  // the files open for update in the directory
  };
  struct Written {
    std::string path;
    std::string name;  // in its directory
    int dir_fd;        // its directory, locked
    bool created;      // created by this open
  };
  static std::string directory_part(const std::string& path);
  // Opens the directory at `dir` and locks it, or takes the lock held on it already.
  int lock_for(const std::string& dir, int& dir_fd);
  void unlock(int dir_fd);
  int sync_directory(int dir_fd, int handle);
  void note_cause(int handle, int error);

  std::map<int, DirectoryLock> locks_;  // by the locked directory's descriptor
  std::map<int, Written> written_;      // the files open for update, by handle
  std::string plain_cause_;
};

}  // namespace mergeloom
