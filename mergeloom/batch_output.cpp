#include "batch_output.h"

#include <cerrno>
#include <utility>
#include <vector>

#include "batch_failure.h"
#include "dos_error.h"
#include "storage.h"

namespace mergeloom {

namespace {

constexpr char kExists[] = "exists; give --append to add to it or --replace to write it anew";
constexpr char kLocked[] =
    "another run is writing into its directory; not converted (try again when it has ended)";
constexpr char kLink[] = "is a symbolic link; a batch output is never written through one";
constexpr char kChanged[] =
    "was removed or replaced by another program during the run; nothing is added";

constexpr char kTemporaryReplaced[] =
    "its temporary file was replaced by another program during the run; nothing is written";

// A host that cannot lock this directory at all (a network file system without locks): the
// output is written without the lock.
bool cannot_lock(int error) {
  return error == ENOLCK;
}

}  // namespace

BatchOutput::BatchOutput(Storage& storage, OutputDirectory& directory, std::string name,
                         std::string shown, BatchRequest::Existing existing)
    : storage_(storage),
      directory_(directory),
      name_(std::move(name)),
      shown_(std::move(shown)),
      existing_(existing) {}

BatchOutput::~BatchOutput() {
  if (!committed_) abandon();
  close_directory();
}

void BatchOutput::fail(HostCall call, int host_error) const {
  throw BatchFailure{shown_, error_text(call, host_error)};
}

void BatchOutput::fail(const std::string& message) const {
  throw BatchFailure{shown_, message};
}

void BatchOutput::close_directory() {
  if (dir_ < 0) return;
  storage_.close(dir_);  // lets go of the lock
  dir_ = -1;
}

void BatchOutput::open() {
  lock();
  if (!directory_.swept) sweep();
  look_at_name();
  open_temporary();
}

void BatchOutput::lock() {
  if (int error = storage_.open_directory(directory_.path, dir_)) {
    dir_ = -1;
    fail(HostCall::kFindDirectory, error);
  }
  const int error = storage_.lock_directory(dir_, kLockWaitMilliseconds);
  if (error == EWOULDBLOCK) fail(kLocked);
  if (error != 0 && !cannot_lock(error)) fail(HostCall::kFindDirectory, error);
  if (error == 0) return;
  // Written all the same, and said once a run; each such output counts among the warnings.
  unlocked_ = true;
  tells_unlocked_ = !directory_.told_unlocked;
  directory_.told_unlocked = true;
}

std::vector<std::string> BatchOutput::warnings() const {
  std::vector<std::string> lines;
  if (tells_unlocked_) lines.emplace_back(dostools::kWrittenUnlocked);
  lines.insert(lines.end(), notes_.begin(), notes_.end());
  return lines;
}

std::vector<std::string> BatchOutput::every_warning() const {
  std::vector<std::string> lines;
  if (unlocked_) lines.emplace_back(dostools::kWrittenUnlocked);
  lines.insert(lines.end(), notes_.begin(), notes_.end());
  return lines;
}

// While the lock is held no other run has a temporary file here: any left is from a run that
// ended before its commit, and goes.
void BatchOutput::sweep() {
  directory_.swept = true;
  storage_.remove_leftovers(dir_);
}

void BatchOutput::look_at_name() {
  EntryKind kind = EntryKind::kMissing;
  if (int error = storage_.entry_kind(dir_, name_, kind)) fail(HostCall::kOpenExisting, error);
  if (kind == EntryKind::kMissing) return;
  if (kind == EntryKind::kSymlink) fail(kLink);
  if (kind != EntryKind::kRegular) {
    fail(std::string("exists as ") + entry_kind_text(kind) +
         ", not as a file; nothing is written there");
  }
  if (existing_ == BatchRequest::Existing::kRefuse) fail(kExists);
  if (int error = storage_.open_entry(dir_, name_, old_handle_)) {
    old_handle_ = -1;
    fail(HostCall::kOpenExisting, error);
  }
  old_.emplace(storage_, old_handle_, shown_);
  if (int error = storage_.file_state(old_handle_, old_state_)) fail(HostCall::kRead, error);
}

void BatchOutput::open_temporary() {
  if (int error = storage_.create_temporary(dir_, name_, handle_, temporary_)) {
    handle_ = -1;
    fail(HostCall::kCreate, error);
  }
  file_ = DosFile(storage_, handle_, shown_, true);
  if (!old_ || existing_ != BatchRequest::Existing::kAppend) return;
  if (int error = storage_.copy_contents(old_handle_, handle_)) fail(HostCall::kWrite, error);
  try {
    size_ = file_.size();
  } catch (const DosError& error) {
    fail(error_text(error));
  }
}

// Mode (and owner and group) before the bytes are synced, the name given after: the output
// appears complete or not at all.
void BatchOutput::take_attributes() {
  if (attributes_taken_) return;
  attributes_taken_ = true;
  dostools::OwnerKept kept = dostools::OwnerKept::kBoth;
  int owner_error = 0;
  if (int error = storage_.take_attributes(old_ ? old_handle_ : Storage::kNewFile, handle_, kept,
                                           owner_error)) {
    fail(HostCall::kWrite, error);
  }
  if (owner_error != 0) notes_.push_back(dostools::owner_note(kept, host_cause(owner_error)));
}

void BatchOutput::commit() {
  const bool replaces = old_.has_value();
  take_attributes();
  try {
    file_.sync();
  } catch (const DosError& error) {
    fail(error_text(error));
  }
  if (int error = storage_.name_temporary(dir_, handle_, name_, temporary_)) {
    fail(HostCall::kCreate, error);
  }
  // The name is renamed, not the descriptor: it must still be the file written.
  bool ours = false;
  if (int error = storage_.is_entry(dir_, temporary_, handle_, ours)) {
    fail(HostCall::kRead, error);
  }
  if (!ours) fail(kTemporaryReplaced);
  try {
    file_.close();
  } catch (const DosError& error) {
    fail(error_text(error));
  }
  if (replaces && existing_ == BatchRequest::Existing::kAppend) {
    bool same = false;
    if (int error = storage_.is_entry(dir_, name_, old_handle_, same)) {
      fail(HostCall::kRead, error);
    }
    if (!same) fail(kChanged);
  }
  if (replaces) {
    dostools::FileState now;
    if (int error = storage_.file_state(old_handle_, now)) fail(HostCall::kRead, error);
    if (now != old_state_) fail(dostools::kChangedDuringRun);
  }
  if (int error = storage_.rename_entry(dir_, temporary_, name_, replaces)) {
    if (error == EEXIST) fail(kExists);
    fail(HostCall::kWrite, error);
  }
  temporary_.clear();
  committed_ = true;
  old_.reset();
  if (int error = storage_.sync(dir_)) {
    throw BatchFailure{shown_, "is written, but its directory could not be synced: " +
                                   error_text(HostCall::kSync, error) +
                                   "; a power failure may still lose it"};
  }
}

// A temporary name that another file took is left to that file.
std::string BatchOutput::abandon() {
  bool ours = true;
  if (!temporary_.empty() && file_.is_open() &&
      storage_.is_entry(dir_, temporary_, handle_, ours) != 0) {
    ours = false;
  }
  file_ = DosFile();
  old_.reset();
  const std::string name = std::exchange(temporary_, std::string());
  if (name.empty() || !ours) return {};
  if (int error = storage_.remove_entry(dir_, name)) {
    return "the unfinished " + shown_path(name) +
           " could not be removed: " + error_text(HostCall::kWrite, error);
  }
  return {};
}

}  // namespace mergeloom
