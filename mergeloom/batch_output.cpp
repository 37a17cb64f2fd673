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

BatchOutput::BatchOutput(Storage& storage, BatchDirectory& directory, std::string name,
                         std::string shown, BatchRequest::Existing existing)
    : storage_(storage),
      directory_(directory),
      calls_(directory.calls),
      name_(std::move(name)),
      shown_(std::move(shown)),
      existing_(existing) {}

BatchOutput::~BatchOutput() {
  // Runs before close_directory() because it removes the entry through dir_, still under the lock.
  // The text it returns is dropped here; a caller who wants it calls abandon() first.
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
  calls_.close(dir_);  // lets go of the lock
  dir_ = -1;
}

// Kept out of the constructor: a throw from here leaves a fully built object, so the destructor
// still runs and closes the directory.
void BatchOutput::open() {
  lock();
  if (!directory_.swept) sweep();
  look_at_name();
  open_temporary();
}

void BatchOutput::lock() {
  if (int error = calls_.open_directory(directory_.path, dir_)) {
    dir_ = -1;
    fail(HostCall::kFindDirectory, error);
  }
  const int error = calls_.lock_directory(dir_, kLockWaitMilliseconds);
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
  calls_.remove_leftovers(dir_);
}

void BatchOutput::look_at_name() {
  dostools::EntryFacts facts;
  const int looked = calls_.facts_at(dir_, name_, facts);
  if (looked == ENOENT) return;
  if (looked != 0) fail(HostCall::kOpenExisting, looked);
  const EntryKind kind = facts.kind;
  if (kind == EntryKind::kSymlink) fail(kLink);
  if (kind != EntryKind::kRegular) {
    fail(std::string("exists as ") + entry_kind_text(kind) +
         ", not as a file; nothing is written there");
  }
  if (existing_ == BatchRequest::Existing::kRefuse) fail(kExists);
  if (int error = calls_.open_entry(dir_, name_, old_handle_)) {
    old_handle_ = -1;
    fail(HostCall::kOpenExisting, error);
  }
  old_.emplace(storage_, old_handle_, shown_);
  dostools::EntryFacts opened;
  if (int error = calls_.facts_of(old_handle_, opened)) fail(HostCall::kRead, error);
  old_state_ = opened.state;
  old_mode_ = opened.mode;
  old_owner_ = opened.owner;
  old_group_ = opened.group;
}

void BatchOutput::open_temporary() {
  if (int error = calls_.create_temporary(dir_, name_, handle_, temporary_)) {
    handle_ = -1;
    fail(HostCall::kCreate, error);
  }
  file_ = DosFile(storage_, handle_, shown_, true);
  if (!old_ || existing_ != BatchRequest::Existing::kAppend) return;
  if (int error = calls_.copy_contents(old_handle_, handle_)) fail(HostCall::kWrite, error);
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
  if (!old_) {
    if (int error = calls_.keep_mode(handle_, calls_.new_file_mode())) {
      fail(HostCall::kWrite, error);
    }
    return;
  }
  // A change of owner clears the set-id bits, so the mode comes after it. An owner or group that
  // could not be given is no failure, only a warning.
  dostools::OwnerKept kept = dostools::OwnerKept::kBoth;
  if (int error = calls_.keep_owner(handle_, old_owner_, old_group_, kept)) {
    notes_.push_back(dostools::owner_note(kept, host_cause(error)));
  }
  if (int error = calls_.keep_mode(handle_, old_mode_)) fail(HostCall::kWrite, error);
}

bool BatchOutput::names_file(const std::string& name, int handle) {
  dostools::EntryFacts open_file;
  if (int error = calls_.facts_of(handle, open_file)) fail(HostCall::kRead, error);
  dostools::EntryFacts named;
  const int looked = calls_.facts_at(dir_, name, named);
  if (looked == ENOENT) return false;
  if (looked != 0) fail(HostCall::kRead, looked);
  return dostools::same_file(open_file, named);
}

void BatchOutput::commit() {
  const bool replaces = old_.has_value();
  take_attributes();
  try {
    file_.sync();
  } catch (const DosError& error) {
    fail(error_text(error));
  }
  if (int error = calls_.name_temporary(dir_, handle_, name_, temporary_)) {
    fail(HostCall::kCreate, error);
  }
  // The name is renamed, not the descriptor: it must still be the file written.
  if (!names_file(temporary_, handle_)) fail(kTemporaryReplaced);
  try {
    file_.close();
  } catch (const DosError& error) {
    fail(error_text(error));
  }
  if (replaces && existing_ == BatchRequest::Existing::kAppend) {
    if (!names_file(name_, old_handle_)) fail(kChanged);
  }
  if (replaces) {
    dostools::EntryFacts now;
    if (int error = calls_.facts_of(old_handle_, now)) fail(HostCall::kRead, error);
    if (now.state != old_state_) fail(dostools::kChangedDuringRun);
  }
  if (int error = calls_.rename_entry(dir_, temporary_, name_, replaces)) {
    if (error == EEXIST) fail(kExists);
    fail(HostCall::kWrite, error);
  }
  temporary_.clear();
  committed_ = true;
  old_.reset();
  if (int error = calls_.sync(dir_)) {
    throw BatchFailure{shown_, "is written, but its directory could not be synced: " +
                                   error_text(HostCall::kSync, error) +
                                   "; a power failure may still lose it"};
  }
}

// A temporary name that another file took is left to that file.
std::string BatchOutput::abandon() {
  bool ours = true;
  if (!temporary_.empty() && file_.is_open()) {
    try {
      ours = names_file(temporary_, handle_);
    } catch (const BatchFailure&) {
      ours = false;
    }
  }
  file_ = DosFile();
  old_.reset();
  const std::string name = std::exchange(temporary_, std::string());
  if (name.empty() || !ours) return {};
  if (int error = calls_.remove_entry(dir_, name)) {
    return "the unfinished " + shown_path(name) +
           " could not be removed: " + error_text(HostCall::kWrite, error);
  }
  return {};
}

}  // namespace mergeloom
