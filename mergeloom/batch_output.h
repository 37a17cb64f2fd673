#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch_request.h"
#include "drives.h"
#include "host_errors.h"
#include "output_directory.h"
#include "output_names.h"

namespace mergeloom {

class Storage;

// The directory the outputs of a batch go to, the calls it is written through, and whether this
// run has swept it of the temporary files that runs cut short left there.
struct BatchDirectory {
  dostools::OutputDirectory& calls;
  std::string path;  // the host directory ("." for the current one)
  bool swept = false;
  bool told_unlocked = false;  // that the host cannot lock it, once a run
};

// How long a run waits for another run that writes into the same directory.
inline constexpr int kLockWaitMilliseconds = dostools::kLockWaitMilliseconds;

// One output of a batch, never seen half-written: the output directory is locked from the
// opening to the commit (every run that writes there takes the same lock), the bytes go to a
// temporary file of mode 0600 held open throughout, and the commit gives it the output's name in
// one step. A new output is committed only when the name is still free; a replaced one takes the
// old file's mode (and owner and group, where the host allows: else a warning says so); an append
// copies the old bytes into the temporary file first and replaces the old file only if the name
// still refers to it. A replaced file that changed in place during the run (its size or its
// modification or change time) is left as it is and the output fails. Where the host cannot lock
// the directory the output is written without the lock, with a warning (once a run).
// After the commit the directory is synced, so that the name survives a power failure.
// Anything at the name that is not a regular file is refused, a link above all: the output is
// never written through one. Every failure is thrown as BatchFailure for the shown path.
class BatchOutput {
 public:
  // `name` is the output's name in the directory as found on the disk (or as built when there
  // is none); `shown` is its path as messages show it.
  // The bytes of the temporary and the old file go through `storage`, on the handles that
  // `directory`'s calls open.
  BatchOutput(Storage& storage, BatchDirectory& directory, std::string name, std::string shown,
              BatchRequest::Existing existing);
  ~BatchOutput();
  BatchOutput(const BatchOutput&) = delete;
  BatchOutput& operator=(const BatchOutput&) = delete;

  // Locks the directory, looks at what stands at the name, and opens the temporary file (with
  // the old file's bytes for an append).
  void open();
  // The temporary file and the bytes it holds already (an append's old bytes).
  DosFile& file() { return file_; }
  std::uint64_t size() const { return size_; }
  const std::string& shown() const { return shown_; }
  // The old file's mode, owner and group (or a new file's mode) onto the temporary file; what
  // could not be kept goes to warnings(). Done by commit() when not done before.
  void take_attributes();
  // The warnings of this output to be said, each a line's detail (the host cannot lock, once a
  // run; an owner not kept).
  std::vector<std::string> warnings() const;
  // Every warning of this output, also one said already for an earlier output of the run.
  std::vector<std::string> every_warning() const;
  // The temporary file onto the disk under the output's name, then the directory synced.
  void commit();
  // After a failure: lets go of the temporary file. Returns what could not be put right (a
  // temporary file that could not be removed), or an empty text.
  std::string abandon();

 private:
  [[noreturn]] void fail(HostCall call, int host_error) const;
  [[noreturn]] void fail(const std::string& message) const;
  void lock();
  void sweep();
  void look_at_name();
  void open_temporary();
  void close_directory();
  // Whether `name` in the directory is still the open file `handle`.
  bool names_file(const std::string& name, int handle);

  Storage& storage_;
  BatchDirectory& directory_;
  dostools::OutputDirectory& calls_;
  std::string name_;
  std::string shown_;
  BatchRequest::Existing existing_;
  int dir_ = -1;
  std::optional<DosFile> old_;  // the file at the name, when one is replaced or appended to
  int old_handle_ = -1;
  DosFile file_;  // the temporary file
  int handle_ = -1;
  std::string temporary_;  // its name, while it has one
  std::uint64_t size_ = 0;
  dostools::FileState old_state_;  // the old file's, when it was opened
  unsigned old_mode_ = 0;
  unsigned old_owner_ = 0;
  unsigned old_group_ = 0;
  std::vector<std::string> notes_;  // what could not be kept
  bool unlocked_ = false;
  bool tells_unlocked_ = false;  // the first output of the run written unlocked
  bool attributes_taken_ = false;
  bool committed_ = false;
};

}  // namespace mergeloom
