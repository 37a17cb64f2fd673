/*
 * Simulates the system in memory, both for plain streams and for files converted in place. Opening
 * a file stores a pointer to its bytes in open_ under a new handle; read and write look the handle
 * up and pass through serve and take, which move the bytes and apply the faults set by name. Calls
 * on files in place first go through fails, which numbers them and picks the one to fail. Written
 * bytes show in files at once, but on_disk gives the earlier ones until a sync succeeds. The maps
 * keyed by path (files, entries, inodes_, unsynced_, forgotten_) describe the same file, so
 * renaming and removing must update them together.
 */
#include "fake_dos.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ascii.h"

namespace text {
namespace {

// Files and directories get their handles from next_handle_, which starts at 5, so they cannot
// collide with these two fixed numbers.
constexpr Handle kAuxiliaryHandle = 3;
constexpr Handle kPrinterHandle = 4;

}  // namespace

// The failing reservation is counted too, so only one fails and the next succeeds; the default -1
// matches none.
std::unique_ptr<char[]> FakeDos::reserve(std::size_t size) {
  if (reservations++ == failing_reservation) return nullptr;
  return std::make_unique<char[]>(size);
}

// The map is ordered by exact spelling, so a lookup that ignores case has to walk it. The pointer
// stays good while other files are added, since map nodes do not move, but not after this file is
// erased.
std::string* FakeDos::find(std::string_view name, std::string* actual_name) {
  for (auto& [stored, data] : files) {
    if (equals_ignoring_case(stored, name)) {
      if (actual_name) *actual_name = stored;
      return &data;
    }
  }
  return nullptr;
}

std::optional<std::string> FakeDos::file(std::string_view name) const {
  for (const auto& [stored, data] : files) {
    if (equals_ignoring_case(stored, name)) return data;
  }
  return std::nullopt;
}

Handle FakeDos::open_file(std::string_view name, Access access, int& error) {
  // This check compares the exact spelling, unlike find: with "Out" in unopenable, "out" still
  // opens.
  if (unopenable.count(std::string(name)) != 0) {
    error = EACCES;
    return kNoHandle;
  }
  std::string actual(name);
  // The handle takes the stored spelling: opening LOG when log exists records log, and faults must
  // be keyed by that. A new file keeps the spelling given.
  std::string* data = find(name, &actual);
  if (data == nullptr) {
    if (access == Access::read) {
      error = ENOENT;
      return kNoHandle;
    }
    data = &files[actual];
  }
  if (access == Access::write) data->clear();
  const Handle handle = next_handle_++;
  // The position matters to reads alone; take appends to the end of the bytes whatever it says.
  open_[handle] = {actual, data, access == Access::append ? data->size() : 0,
                   access != Access::read};
  ++open_handles;
  return handle;
}

Handle FakeDos::open_device(Device device, Access, int& error) {
  if (devices_missing) {
    error = ENODEV;
    return kNoHandle;
  }
  // Opening a device again gives the same handle but counts again, so each opening needs its own
  // close to bring open_handles back.
  ++open_handles;
  return device == Device::auxiliary ? kAuxiliaryHandle : kPrinterHandle;
}

std::string* FakeDos::file_of(Handle handle) {
  // A file opened here is looked for first; a standard handle has a file only if the test named
  // one in standard_handle_files.
  if (const auto it = open_.find(handle); it != open_.end()) return it->second.data;
  if (const auto it = standard_handle_files.find(handle); it != standard_handle_files.end()) {
    return find(it->second);
  }
  return nullptr;
}

bool FakeDos::is_same_file(Handle handle, std::string_view name) {
  const std::string* file = file_of(handle);
  // Identity is the address of the stored bytes, so spellings that differ in case count as the
  // same file. Without the null check, a handle with no file would match a name that does not
  // exist.
  return file != nullptr && find(name) == file;
}

bool FakeDos::are_same_file(Handle first, Handle second) {
  const std::string* file = file_of(first);
  return file != nullptr && file_of(second) == file;
}

std::string FakeDos::name_of(Handle handle) const {
  if (handle == kStandardInput) return kInputName;
  if (handle == kStandardOutput) return kOutputName;
  if (handle == kStandardError) return kErrorName;
  if (handle == kAuxiliaryHandle) return "AUX";
  if (handle == kPrinterHandle) return "PRN";
  const auto it = open_.find(handle);
  return it == open_.end() ? std::string() : it->second.name;
}

// Gives at most size, max_read and the bytes left. The count behind a fault is kept by name, over
// all handles, and is not reset by a new opening. With max_read 3 and a fault after 5, large reads
// of a longer file give 3 bytes, then 2, then the error.
Transfer FakeDos::serve(std::string_view name, const std::string& from, std::size_t& position,
                        char* buffer, std::size_t size) {
  // Limiting the position to the size keeps the unsigned subtraction from wrapping when the bytes
  // became fewer after they were read.
  std::size_t count = std::min({size, max_read, from.size() - std::min(position, from.size())});
  std::size_t& so_far = read_so_far_[std::string(name)];
  if (read_fault && read_fault->name == name) {
    if (so_far >= read_fault->after) return {0, read_fault->error, true};
    count = std::min(count, read_fault->after - so_far);
  }
  std::memcpy(buffer, from.data() + position, count);
  position += count;
  so_far += count;
  return {count, 0, false};
}

Transfer FakeDos::read(Handle handle, char* buffer, std::size_t size) {
  if (handle == kStandardInput) {
    return serve(kInputName, standard_input, input_position_, buffer, size);
  }
  if (handle == kAuxiliaryHandle) {
    return serve("AUX", auxiliary_input, auxiliary_position_, buffer, size);
  }
  const auto it = open_.find(handle);
  if (it == open_.end()) return {0, EBADF, true};
  // The in_place test comes first so that reads of plain files do not use up call numbers.
  if (it->second.in_place && fails("read")) return {0, failing_in_place_error, true};
  return serve(it->second.name, *it->second.data, it->second.position, buffer, size);
}

// Appends what the fault still lets through and reports that count. With a fault after 4 bytes and
// 3 already written, a write of 5 stores 1; error 0 then makes it a short write that is not marked
// as failed.
Transfer FakeDos::take(std::string_view name, std::string& into, const char* buffer,
                       std::size_t size) {
  std::size_t& so_far = written_so_far_[std::string(name)];
  std::size_t count = size;
  bool cut = false;
  if (write_fault && write_fault->name == name) {
    const std::size_t room = write_fault->after - std::min(so_far, write_fault->after);
    if (room < size) {
      count = room;
      cut = true;
    }
  }
  into.append(buffer, count);
  so_far += count;
  if (!cut) return {count, 0, false};
  return {count, write_fault->error, write_fault->error != 0};
}

Transfer FakeDos::write(Handle handle, const char* buffer, std::size_t size) {
  if (handle == kStandardOutput) {
    // This is the size asked for, noted before a fault may cut the write.
    output_writes.push_back(size);
    return take(kOutputName, standard_output, buffer, size);
  }
  if (handle == kStandardError) return take(kErrorName, standard_error, buffer, size);
  if (handle == kAuxiliaryHandle) return take("AUX", auxiliary_output, buffer, size);
  if (handle == kPrinterHandle) return take("PRN", printer_output, buffer, size);
  const auto it = open_.find(handle);
  if (it == open_.end() || !it->second.writing) return {0, EBADF, true};
  if (!it->second.in_place) return take(it->second.name, *it->second.data, buffer, size);
  if (fails("write")) return {0, failing_in_place_error, true};
  // The old bytes must be noted before take appends, or on_disk would show bytes that were not
  // synced.
  note_unsynced(it->second.name);
  const std::size_t stored = bytes_stored();
  // With a limit of 10 and 8 bytes stored, a write of 5 stores 2 and fails. Plain files count
  // towards the stored bytes, but their own writes are not limited.
  if (disk_limit && stored + size > *disk_limit) {
    const std::size_t room = *disk_limit - std::min(stored, *disk_limit);
    const Transfer cut = take(it->second.name, *it->second.data, buffer, room);
    return {cut.count, ENOSPC, true};
  }
  return take(it->second.name, *it->second.data, buffer, size);
}

void FakeDos::note_unsynced(const std::string& path) {
  // Only the first write since the last sync saves a copy; a later one would save bytes the disk
  // does not hold yet.
  if (unsynced_.count(path) == 0) unsynced_[path] = files[path];
}

std::size_t FakeDos::bytes_stored() const {
  std::size_t bytes = 0;
  for (const auto& [name, data] : files) bytes += data.size();
  return bytes;
}

std::optional<std::string> FakeDos::on_disk(const std::string& path) const {
  // An entry in unsynced_ means that files is ahead of the disk, so it is looked at first. Both
  // lookups need the exact path.
  if (const auto it = unsynced_.find(path); it != unsynced_.end()) return it->second;
  if (const auto it = files.find(path); it != files.end()) return it->second;
  return std::nullopt;
}

int FakeDos::close(Handle handle) {
  const auto file = open_.find(handle);
  const bool in_place =
      open_directories_.count(handle) != 0 || (file != open_.end() && file->second.in_place);
  // The call is numbered only for directories and files in place. One that does not fail here can
  // still meet a close fault set by name, if it is a file.
  const bool failed = in_place && fails("close");  // the handle is released all the same
  if (open_directories_.erase(handle) != 0) {
    --open_handles;
    return failed ? failing_in_place_error : 0;
  }
  if (failed) {
    open_.erase(handle);
    --open_handles;
    return failing_in_place_error;
  }
  // The name has to be taken before the handle is erased from open_, because name_of reads it
  // there and the fault lookup below needs it.
  const std::string name = name_of(handle);
  if (handle == kStandardOutput) {
    standard_output_closed = true;
  } else if (handle > kStandardError) {
    open_.erase(handle);
    --open_handles;
  }
  const auto fault = close_faults.find(name);
  return fault == close_faults.end() ? 0 : fault->second;
}

bool FakeDos::is_terminal(Handle handle) {
  // The range is checked before the array of three is indexed, so other handles are simply no
  // terminals.
  return handle >= kStandardInput && handle <= kStandardError && terminal[handle];
}

Transfer FakeDos::read_keys(char* buffer, std::size_t size) {
  // Keys and direct reads of standard input share one position, so a byte taken one way is not
  // given again the other way.
  return serve(kInputName, standard_input, input_position_, buffer, size);
}

void FakeDos::echo_keys(const char* bytes, std::size_t size) {
  echoed.append(bytes, size);
}

// The texts are fixed here because tests compare whole reports, and the host's own wording can
// differ between systems.
std::string FakeDos::describe(int error) {
  switch (error) {
    case ENOSPC:
      return "No space left on device";
    case EIO:
      return "Input/output error";
    case ENOENT:
      return "No such file or directory";
    case EACCES:
      return "Permission denied";
    case EISDIR:
      return "Is a directory";
    case ENOMEM:
      return "Cannot allocate memory";
    case EMFILE:
      return "Too many open files";
    case EFBIG:
      return "File too large";
    case ENAMETOOLONG:
      return "File name too long";
    default:
      return "error " + std::to_string(error);
  }
}

// Files in place

bool FakeDos::fails(const char* call) {
  // The hook runs before the call is recorded, so the number it receives is the index the call
  // then gets in in_place_calls. Callers run this once, before they change any file, so a failed
  // call leaves the files as they were.
  if (before_in_place_call) before_in_place_call(call, in_place_calls.size());
  in_place_calls.emplace_back(call);
  return static_cast<int>(in_place_calls.size()) - 1 == failing_in_place_call;
}

void FakeDos::change_in_place(const std::string& path, const std::string& bytes) {
  // Assigning keeps the string where it is, so handles already open on the path read the new
  // bytes.
  files[path] = bytes;
  // The other program's bytes count as being on the disk at once, so no older copy may remain.
  unsynced_.erase(path);
  Entry& entry = entries[path];
  ++entry.modified;
  ++entry.changed;
}

std::string FakeDos::path_in(Handle directory, std::string_view name) const {
  const auto it = open_directories_.find(directory);
  const std::string dir = it == open_directories_.end() ? std::string(".") : it->second;
  // Files in "." are stored without a directory: "a" stays "a" there and becomes "sub/a" in "sub".
  // A handle that is not an open directory counts as ".".
  return dir == "." ? std::string(name) : dir + "/" + std::string(name);
}

std::uint64_t FakeDos::inode_of(const std::string& path) {
  // A path keeps its number from the first time it is asked for; the next number is used up only
  // when the path is new.
  auto [it, added] = inodes_.try_emplace(path, next_inode_);
  if (added) ++next_inode_;
  return it->second;
}

namespace {

dostools::EntryKind entry_kind(FileKind kind) {
  switch (kind) {
    case FileKind::missing:
      return dostools::EntryKind::kMissing;
    case FileKind::regular:
      return dostools::EntryKind::kRegular;
    case FileKind::directory:
      return dostools::EntryKind::kDirectory;
    case FileKind::symlink:
      return dostools::EntryKind::kSymlink;
    case FileKind::fifo:
      return dostools::EntryKind::kFifo;
    case FileKind::other:
      break;
  }
  return dostools::EntryKind::kOther;
}

}  // namespace

int FakeDos::facts_of_path(const std::string& path, dostools::EntryFacts& facts) {
  facts = dostools::EntryFacts{};
  Entry entry;
  // An entry set by the test wins over the directory and file lists. One whose kind is missing
  // gives success with kMissing, whereas a path found nowhere gives ENOENT.
  if (const auto it = entries.find(path); it != entries.end()) {
    entry = it->second;
  } else if (directories.count(path) != 0) {
    entry.kind = FileKind::directory;
  } else if (files.count(path) == 0) {
    return ENOENT;
  }
  facts.kind = entry_kind(entry.kind);
  facts.device = 1;
  facts.inode = inode_of(path);
  facts.links = entry.links;
  facts.mode = entry.mode;
  facts.owner = entry.owner;
  facts.group = entry.group;
  facts.state.modified_seconds = entry.modified;
  facts.state.changed_seconds = entry.changed;
  if (const auto it = files.find(path); it != files.end()) facts.state.size = it->second.size();
  return 0;
}

int FakeDos::open_directory(const std::string& path, int& dir) {
  if (fails("open_directory")) return failing_in_place_error;
  if (directories.count(path) == 0) return ENOENT;
  // Directories draw on the same counter as files, so a handle is never in both maps and close can
  // tell them apart.
  dir = next_handle_++;
  open_directories_[dir] = path;
  ++open_handles;
  return 0;
}

int FakeDos::lock_directory(int, int) {
  if (fails("lock_directory")) return failing_in_place_error;
  if (lock_error != 0) return lock_error;
  // A lock held by another run is reported at once; the waiting time is ignored, so tests do not
  // sleep.
  return directory_locked ? EWOULDBLOCK : 0;
}

// Every file is the user's own: what the fake's temporary names name in the directory goes.
int FakeDos::remove_leftovers(int dir) {
  if (fails("remove_leftovers")) return failing_in_place_error;
  const std::string prefix = path_in(dir, kTemporaryPrefix);
  std::erase_if(files, [&](const auto& file) { return file.first.starts_with(prefix); });
  // on_disk asks unsynced_ first, so a copy left here would make a removed file seem to be still
  // on the disk.
  std::erase_if(unsynced_, [&](const auto& file) { return file.first.starts_with(prefix); });
  return 0;
}

int FakeDos::facts_at(int dir, const std::string& name, dostools::EntryFacts& facts) {
  // Clearing comes before the injected failure, so a failed call leaves no facts from an earlier
  // one.
  facts = dostools::EntryFacts{};
  if (fails("facts_at")) return failing_in_place_error;
  return facts_of_path(path_in(dir, name), facts);
}

int FakeDos::facts_of(int handle, dostools::EntryFacts& facts) {
  facts = dostools::EntryFacts{};
  if (fails("facts_of")) return failing_in_place_error;
  if (const auto dir = open_directories_.find(handle); dir != open_directories_.end()) {
    return facts_of_path(dir->second, facts);
  }
  const auto it = open_.find(handle);
  if (it == open_.end()) return EBADF;
  // The name is the handle's current one, which rename_entry updates, so the facts follow a
  // renamed file.
  return facts_of_path(it->second.name, facts);
}

std::string FakeDos::resolve_link(std::string_view path, int& error) {
  if (fails("resolve_link")) return error = failing_in_place_error, std::string();
  const auto it = entries.find(std::string(path));
  // As with readlink, a name that is not a symbolic link gives EINVAL. On success error is left
  // untouched.
  if (it == entries.end() || it->second.kind != FileKind::symlink) return error = EINVAL, "";
  return it->second.link_target;
}

int FakeDos::open_entry(int dir, const std::string& name, int& handle) {
  if (fails("open_entry")) return failing_in_place_error;
  const std::string path = path_in(dir, name);
  if (unopenable.count(path) != 0) return EACCES;
  const auto entry = entries.find(path);
  // A symbolic link is refused rather than followed, as open does with O_NOFOLLOW.
  if (entry != entries.end() && entry->second.kind == FileKind::symlink) return ELOOP;
  int error = 0;
  const Handle opened = open_file(path, Access::read, error);
  if (opened == kNoHandle) return error;
  // From here on, reads, writes and the close of this handle are numbered and can be made to fail.
  open_.at(opened).in_place = true;
  handle = opened;
  return 0;
}

int FakeDos::rewind(Handle file) {
  if (fails("rewind")) return failing_in_place_error;
  // Only the position goes back; the bytes counted towards a read fault go on adding up over a
  // second pass. The handle must be open, or at throws.
  open_.at(file).position = 0;
  return 0;
}

int FakeDos::create_temporary(int dir, const std::string& output_name, int& handle,
                              std::string& name) {
  if (fails("create_temporary")) return failing_in_place_error;
  // The limit is checked on the output's name, although the temporary name made here is short.
  if (output_name.size() > dostools::kNameLimit) return ENAMETOOLONG;
  const std::string made = kTemporaryPrefix + std::to_string(temporaries_made_++);
  const std::string path = path_in(dir, made);
  Entry entry;
  entry.mode = 0600;
  entries[path] = entry;
  int error = 0;
  const Handle opened = open_file(path, Access::write, error);
  if (opened == kNoHandle) return error;
  open_.at(opened).in_place = true;
  // Until a sync the disk holds the new file as empty. Having this copy already also stops the
  // first write from noting another.
  unsynced_[path] = "";
  handle = opened;
  name = made;
  return 0;
}

// The fake's temporary files have their names from the start.
int FakeDos::name_temporary(int, int handle, const std::string&, std::string& name) {
  if (fails("name_temporary")) return failing_in_place_error;
  // Nothing is renamed; the call just checks that the handle is open and that create_temporary has
  // given a name.
  return open_.count(handle) != 0 && !name.empty() ? 0 : EBADF;
}

int FakeDos::copy_contents(int from, int to) {
  if (fails("copy_contents")) return failing_in_place_error;
  const auto source = open_.find(from);
  const auto target = open_.find(to);
  // The target's bytes are replaced as a whole. Neither position matters or moves, and write
  // faults and the disk limit do not apply.
  if (source == open_.end() || target == open_.end()) return EBADF;
  *target->second.data = *source->second.data;
  return 0;
}

int FakeDos::keep_owner(int handle, unsigned owner, unsigned group, dostools::OwnerKept& kept) {
  kept = dostools::OwnerKept::kBoth;
  if (fails("keep_owner")) {
    kept = dostools::OwnerKept::kNeither;
    return failing_in_place_error;
  }
  Entry& entry = entries[open_.at(handle).name];
  // The group is set before the permission check, so with may_set_owner off the call fails with
  // EPERM and kGroupOnly, yet the new group stays.
  entry.group = group;
  if (!may_set_owner) {
    kept = dostools::OwnerKept::kGroupOnly;
    return EPERM;
  }
  entry.owner = owner;
  return 0;
}

int FakeDos::keep_mode(int handle, unsigned mode) {
  if (fails("keep_mode")) return failing_in_place_error;
  entries[open_.at(handle).name].mode = mode;
  return 0;
}

int FakeDos::keep_modification_time(int handle, std::int64_t seconds, std::int64_t) {
  if (fails("keep_modification_time")) return failing_in_place_error;
  // The nanoseconds are dropped, and the change time is not moved.
  entries[open_.at(handle).name].modified = seconds;
  return 0;
}

int FakeDos::sync(int handle) {
  const auto it = open_.find(handle);
  const std::string path = it == open_.end() ? std::string() : it->second.name;
  if (fails("sync")) {
    // After a failed sync, later ones return 0 but no longer clear the copy in unsynced_. If "abc"
    // was written to a new temporary file and its first sync failed, on_disk stays empty even
    // after a second sync.
    if (!path.empty()) forgotten_.insert(path);
    return failing_in_place_error;
  }
  if (!path.empty() && forgotten_.count(path) == 0) unsynced_.erase(path);
  return 0;
}

int FakeDos::link_entry(int dir, const std::string& from, const std::string& to) {
  if (fails("link_entry")) return failing_in_place_error;
  const std::string source = path_in(dir, from);
  const std::string target = path_in(dir, to);
  if (files.count(source) == 0) return ENOENT;
  // The bytes are copied, so a later write through one name does not show under the other; only
  // the inode number is shared.
  files[target] = files.at(source);
  unsynced_.erase(target);
  // The new name is no more on the disk than the old one: if the source is not synced, on_disk
  // gives the source's earlier bytes for the target too.
  if (const auto it = unsynced_.find(source); it != unsynced_.end()) unsynced_[target] = it->second;
  if (const auto it = entries.find(source); it != entries.end()) entries[target] = it->second;
  inodes_[target] = inode_of(source);
  return 0;
}

// The file at `from` goes to `to` with its bytes and facts, and the handles open on it follow.
int FakeDos::rename_entry(int dir, const std::string& from, const std::string& to, bool replace) {
  if (fails("rename_entry")) return failing_in_place_error;
  const std::string source = path_in(dir, from);
  const std::string target = path_in(dir, to);
  if (files.count(source) == 0) return ENOENT;
  // Both maps are asked because an entry can stand for something without bytes, such as a
  // directory or a fifo.
  if (!replace && (files.count(target) != 0 || entries.count(target) != 0)) return EEXIST;
  files[target] = std::move(files.at(source));
  entries[target] = entries[source];
  // The number must be taken before the source is erased from inodes_, or the file would get a new
  // one and look like a different file.
  inodes_[target] = inode_of(source);
  files.erase(source);
  entries.erase(source);
  inodes_.erase(source);
  // What was noted for the replaced file has to go before the source's state moves in below; done
  // afterwards, it would wipe that state.
  unsynced_.erase(target);
  forgotten_.erase(target);
  if (const auto it = unsynced_.find(source); it != unsynced_.end()) {
    unsynced_[target] = std::move(it->second);
    unsynced_.erase(it);
  }
  if (forgotten_.erase(source) != 0) forgotten_.insert(target);
  for (auto& [handle, open] : open_) {
    if (open.name != source) continue;
    open.name = target;
    // The old pointer led into the map node erased above, so a read or write through the handle
    // would touch freed memory without this.
    open.data = &files[target];
  }
  return 0;
}

// A handle still open on the name may only be closed then.
int FakeDos::remove_entry(int dir, const std::string& name) {
  if (fails("remove_entry")) return failing_in_place_error;
  const std::string path = path_in(dir, name);
  if (files.erase(path) == 0) return ENOENT;
  // All that was kept for the path goes with it, so a new file of this name starts with default
  // facts, a new inode number and working syncs.
  entries.erase(path);
  inodes_.erase(path);
  unsynced_.erase(path);
  forgotten_.erase(path);
  return 0;
}

std::vector<std::string> FakeDos::temporary_files() const {
  std::vector<std::string> names;
  for (const auto& [name, data] : files) {
    // The prefix is compared with the part after the last slash, so "sub/.text.tmp0" is found as
    // well; it is returned with its directory.
    const std::size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.starts_with(kTemporaryPrefix)) names.push_back(name);
  }
  return names;
}

}  // namespace text
