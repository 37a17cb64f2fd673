#pragma once

// The calls of outputs written beside their final name and committed whole, in a directory held
// open by its handle and locked for the time between: mergeloom's batch outputs and text's files
// converted in place make these calls, and nothing else of the file system's. A name given with a
// directory handle is one entry of that directory, never a path. Handles are those of the
// program's own file calls: the bytes of a file opened here are read and written through them.
// Every call returns 0 or the host's error (an errno value).

#include <cstdint>
#include <string>

#include "output_names.h"

namespace dostools {

// What stands at a name in a directory.
enum class EntryKind { kMissing, kRegular, kDirectory, kSymlink, kFifo, kSocket, kDevice, kOther };

// What the host knows of a name or an open file.
struct EntryFacts {
  EntryKind kind = EntryKind::kMissing;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t links = 0;
  unsigned mode = 0;  // the permission bits
  unsigned owner = 0;
  unsigned group = 0;
  FileState state;  // size and times
};

// Whether two sets of facts are of one file (by device and inode).
inline bool same_file(const EntryFacts& first, const EntryFacts& second) {
  return first.kind != EntryKind::kMissing && second.kind != EntryKind::kMissing &&
         first.device == second.device && first.inode == second.inode;
}

class OutputDirectory {
 public:
  virtual ~OutputDirectory() = default;

  virtual int open_directory(const std::string& path, int& dir) = 0;
  // Takes the directory's exclusive lock, shared by every run of either program that writes into
  // it, waiting at most `wait_milliseconds` for a run that holds it: EWOULDBLOCK when it is still
  // held then; ENOLCK when the host cannot lock this directory at all. The lock goes with the
  // directory handle's close.
  virtual int lock_directory(int dir, int wait_milliseconds) = 0;
  // Removes what runs of this program cut short left in the locked directory: the regular files
  // of the user running it, with one link, under its temporary names; nothing else.
  virtual int remove_leftovers(int dir) = 0;
  // The facts of the name (a symbolic link is not followed): ENOENT, with kMissing, when
  // nothing is there.
  virtual int facts_at(int dir, const std::string& name, EntryFacts& facts) = 0;
  virtual int facts_of(int handle, EntryFacts& facts) = 0;
  // Opens the regular file at the name for reading: never through a link, never waiting on a
  // FIFO.
  virtual int open_entry(int dir, const std::string& name, int& handle) = 0;
  // A file for reading and writing that only its owner may read (mode 0600), for the output
  // `output_name`: a file without a name where the file system has them (`name` comes back
  // empty), else one under a temporary name of its own that was not there. ENAMETOOLONG when
  // `output_name` itself is longer than a name may be.
  virtual int create_temporary(int dir, const std::string& output_name, int& handle,
                               std::string& name) = 0;
  // Gives a file made without a name a temporary name of its own, so that it can be renamed; a
  // file that has a name keeps it.
  virtual int name_temporary(int dir, int handle, const std::string& output_name,
                             std::string& name) = 0;
  // Every byte of `from` into the empty file `to` (a shared copy where the file system has one).
  virtual int copy_contents(int from, int to) = 0;
  // The owner and group onto the file, or the group alone where the host lets this user give
  // only that; `kept` tells what was kept when the call fails.
  virtual int keep_owner(int handle, unsigned owner, unsigned group, OwnerKept& kept) = 0;
  virtual int keep_mode(int handle, unsigned mode) = 0;
  virtual int keep_modification_time(int handle, std::int64_t seconds,
                                     std::int64_t nanoseconds) = 0;
  // The permission bits that a new file gets (0666 less the umask).
  virtual unsigned new_file_mode() = 0;
  // Makes `to` a second name of the file at `from`, in place of any file named `to` (in one
  // step: `to` is never missing meanwhile).
  virtual int link_entry(int dir, const std::string& from, const std::string& to) = 0;
  // Renames the entry `from` to `to`: in place of any entry named `to` with `replace`, else
  // EEXIST when anything is named `to` (checked and renamed in one step).
  virtual int rename_entry(int dir, const std::string& from, const std::string& to,
                           bool replace) = 0;
  virtual int remove_entry(int dir, const std::string& name) = 0;
  // Asks the disk to hold every byte written through the handle, or the directory's entries
  // (fsync); an error means that what earlier calls handed over may not have arrived.
  virtual int sync(int handle) = 0;
  // Releases the handle even when it reports an error; a directory's lets go of its lock.
  virtual int close(int handle) = 0;
};

}  // namespace dostools
