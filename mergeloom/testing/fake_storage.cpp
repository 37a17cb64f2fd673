/*
 * Keeps a disk in memory for tests: directories map names to shared file data, and handles hold
 * the same data, so an open file outlives its name as on a POSIX system. The storage operations go
 * through begin_call, which counts the call, runs a test's action and may give an injected error;
 * the methods that set up or inspect the disk bypass it. Operations return 0 or an errno value.
 * Each file has its current bytes, the bytes that reached the disk, and a mark per byte for what
 * the next sync must bring over.
 */
#include "fake_storage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

namespace mergeloom {

namespace {

// Trailing slashes go, so "out//" and "out" are the same key, while a lone "/" stays the root.
std::string normal_directory(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  // An empty name means the current directory, which the constructor stores as ".".
  if (dir.empty()) dir = ".";
  return dir;
}

// "dir/name" into its directory and its name; a bare name lies in ".".
std::pair<std::string, std::string> split_path(const std::string& path) {
  // The last slash divides the path: "a//b" gives "a" and "b".
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  // For "/x" the slash is at 0; one character is kept so that the directory is "/" and does not
  // turn into ".".
  return {normal_directory(path.substr(0, slash == 0 ? 1 : slash)), path.substr(slash + 1)};
}

}  // namespace

FakeStorage::FakeStorage() {
  // operator[] alone makes the entry, so bare file names have a directory from the start.
  directories_["."];
}

void FakeStorage::add_directory(const std::string& dir) {
  // A directory that is already there keeps its files, because operator[] only inserts a missing
  // key.
  directories_[normal_directory(dir)];
}

void FakeStorage::remove_directory(const std::string& dir) {
  // Open handles keep the data of the files that go, but a handle on the directory itself no
  // longer finds it.
  directories_.erase(normal_directory(dir));
}

// Puts a fresh FileData under the name and makes the directory if it is missing. Handles open on
// an earlier file of that name keep the old data; change_file alters what they see.
void FakeStorage::put_file(const std::string& path, std::string_view bytes) {
  auto [dir, name] = split_path(path);
  const std::string content(bytes);
  // The content counts as already on the disk: both copies are equal and no byte is marked
  // unsynced.
  directories_[dir].files[name] =
      std::make_shared<FileData>(FileData{content, content, std::vector<bool>(content.size())});
}

void FakeStorage::remove_file(const std::string& path) {
  auto [dir, name] = split_path(path);
  if (Directory* d = find_directory(dir)) d->files.erase(name);
}

// Gives null for a missing directory as for a missing name. The directory entry owns the data, so
// the pointer must not be kept past a removal or replacement.
const FakeStorage::FileData* FakeStorage::find_file(const std::string& path) const {
  auto [dir, name] = split_path(path);
  const Directory* d = find_directory(dir);
  if (d == nullptr) return nullptr;
  auto it = d->files.find(name);
  return it == d->files.end() ? nullptr : it->second.get();
}

// Rewrites the data in place, so open handles see the new bytes and the inode that the facts
// report stays the same. The new content counts as synced, and the raised change count shows the
// change even when the size is equal.
void FakeStorage::change_file(const std::string& path, std::string_view bytes) {
  auto [dir, name] = split_path(path);
  Directory* d = find_directory(dir);
  if (d == nullptr || d->files.count(name) == 0) return put_file(path, bytes);
  FileData& file = *d->files[name];
  file.bytes.assign(bytes);
  file.on_disk = file.bytes;
  file.unsynced.assign(file.bytes.size(), false);
  ++file.changes;
}

bool FakeStorage::has_file(const std::string& path) const {
  return find_file(path) != nullptr;
}

std::string FakeStorage::file(const std::string& path) const {
  const FileData* f = find_file(path);
  return f == nullptr ? std::string{} : f->bytes;
}

// Lacks what was written since the last successful sync. A missing file gives an empty string too;
// has_file tells the two apart.
std::string FakeStorage::on_disk(const std::string& path) const {
  const FileData* f = find_file(path);
  return f == nullptr ? std::string{} : f->on_disk;
}

std::vector<std::string> FakeStorage::file_paths() const {
  std::vector<std::string> paths;
  for (const auto& [dir, d] : directories_) {
    for (const auto& entry : d.files) paths.push_back(dir + "/" + entry.first);
  }
  // Order by directory is not order by path: "a" sorts before "a-b", but "a-b/x" sorts before
  // "a/x".
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Adds up the current bytes, not the synced ones, so a write takes up room before any sync.
std::uint64_t FakeStorage::bytes_stored() const {
  std::uint64_t total = 0;
  for (const auto& entry : directories_) {
    for (const auto& file : entry.second.files) total += file.second->bytes.size();
  }
  return total;
}

// `n` counts calls of all kinds from 1 over the storage's whole life, not from this point on; the
// fault fires once.
void FakeStorage::fail_call(std::uint64_t n, int error) {
  call_faults_[n] = error;
}

// Holds one pending fault per kind, so a second request for a kind replaces the first. With a
// `skip` of 2, two calls of the kind pass and the third fails.
void FakeStorage::fail_next(Call kind, int error, int skip) {
  next_faults_[static_cast<std::size_t>(kind)] = NextFault{error, skip};
}

void FakeStorage::limit_disk(std::uint64_t bytes, int error) {
  limit_ = Limit{bytes, error};
}

void FakeStorage::fail_reads_at(const std::string& path, std::uint64_t offset, int error,
                                bool once) {
  read_spots_.push_back({path, offset, error, once});
}

void FakeStorage::fail_writes_at(const std::string& path, std::uint64_t offset, int error,
                                 bool once) {
  write_spots_.push_back({path, offset, error, once});
}

// Makes the disk writable again as well. Actions set with before_call, the refusal of owners and
// the call counts stay as they are.
void FakeStorage::clear_faults() {
  call_faults_.clear();
  next_faults_ = {};
  limit_.reset();
  read_only_ = false;
  read_spots_.clear();
  write_spots_.clear();
}

// Finds the fault that a transfer of `count` bytes at `offset` runs into, or end() when there is
// none.
std::vector<FakeStorage::SpotFault>::iterator FakeStorage::spot_reached(
    std::vector<SpotFault>& spots, const Handle& handle, std::uint64_t offset, std::size_t count) {
  auto first = spots.end();
  for (auto it = spots.begin(); it != spots.end(); ++it) {
    auto [dir, name] = split_path(it->path);
    const Directory* d = find_directory(dir);
    if (d == nullptr) continue;
    const auto file = d->files.find(name);
    // Compares the data and not the path, so a fault set on one name also meets a handle that was
    // opened through another name of the same file.
    if (file == d->files.end() || file->second != handle.bytes) continue;
    // A transfer of 128 bytes at 128 reaches a spot at 200, since 72 is below 128, but not one at
    // 256. Testing the lower bound first keeps the subtraction from wrapping.
    if (it->offset < offset || it->offset - offset >= count) continue;
    // The lowest offset wins, because the bytes before it are the ones the caller gets through.
    if (first == spots.end() || it->offset < first->offset) first = it;
  }
  return first;
}

// `nth` counts the calls of this kind alone, from 1. A second action for the same kind and number
// replaces the first.
void FakeStorage::before_call(Call kind, std::uint64_t nth, std::function<void()> action) {
  call_actions_[{kind, nth}] = std::move(action);
}

// Must be called once by each operation before it touches the disk, since tests place faults and
// actions by these counts. The action runs before the fault is looked up, so it can still set one
// for this very call.
int FakeStorage::begin_call(Call kind) {
  ++calls_;
  const auto k = static_cast<std::size_t>(kind);
  ++calls_by_kind_[k];
  if (auto it = call_actions_.find({kind, calls_by_kind_[k]}); it != call_actions_.end()) {
    // Moved out and erased before it runs, so the action may register others or call the storage
    // itself without changing the entry it runs from.
    const std::function<void()> action = std::move(it->second);
    call_actions_.erase(it);
    action();
  }
  int error = 0;
  // A fault set by call number goes first; a pending fault of the kind then keeps its skip count.
  if (auto it = call_faults_.find(calls_); it != call_faults_.end()) {
    error = it->second;
    call_faults_.erase(it);
  } else if (next_faults_[k] && next_faults_[k]->skip-- == 0) {
    error = next_faults_[k]->error;
    next_faults_[k].reset();
  }
  if (error != 0) ++faults_fired_;
  return error;
}

FakeStorage::Directory* FakeStorage::find_directory(const std::string& dir) {
  auto it = directories_.find(normal_directory(dir));
  return it == directories_.end() ? nullptr : &it->second;
}

const FakeStorage::Directory* FakeStorage::find_directory(const std::string& dir) const {
  auto it = directories_.find(normal_directory(dir));
  return it == directories_.end() ? nullptr : &it->second;
}

// The pointer dies with the handle, so whatever is needed after a close must be copied first, as
// abandon does.
FakeStorage::Handle* FakeStorage::find_handle(int handle) {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

int FakeStorage::directory_exists(const std::string& dir) {
  if (int error = begin_call(Call::kDirectoryExists)) return error;
  return find_directory(dir) != nullptr ? 0 : ENOENT;
}

int FakeStorage::list_directory(const std::string& dir, std::vector<std::string>& names) {
  if (int error = begin_call(Call::kListDirectory)) return error;
  const Directory* d = find_directory(dir);
  if (d == nullptr) return ENOENT;
  // Cleared only once the directory is found, so a failure leaves the caller's list untouched.
  names.clear();
  for (const auto& entry : d->files) names.push_back(entry.first);
  return 0;
}

// Does the work of the opening methods without begin_call, so that one opening counts as one call.
int FakeStorage::open_file(const std::string& path, bool writable, bool create, int& handle) {
  auto [dir, name] = split_path(path);
  Directory* d = find_directory(dir);
  if (d == nullptr) return ENOENT;
  // Tested before the name is looked up, so a read-only disk gains no file and gives EROFS even
  // for a missing one.
  if (writable && read_only_) {
    ++faults_fired_;
    return EROFS;
  }
  auto it = d->files.find(name);
  const bool created = it == d->files.end();
  if (created) {
    if (!create) return ENOENT;
    it = d->files.emplace(name, std::make_shared<FileData>()).first;
  }
  // Numbers only go up, so the number of a closed handle is not given out again and a late use of
  // it gives EBADF.
  handle = next_handle_++;
  // The path is kept only when this opening made the file; abandon takes it as the sign that the
  // file must go.
  handles_[handle] = Handle{it->second, writable, {}, false, created ? path : std::string()};
  return 0;
}

int FakeStorage::open_for_reading(const std::string& path, int& handle) {
  if (int error = begin_call(Call::kOpenForReading)) return error;
  return open_file(path, false, false, handle);
}

int FakeStorage::open_for_update(const std::string& path, bool create, int& handle) {
  if (int error = begin_call(Call::kOpenForUpdate)) return error;
  return open_file(path, true, create, handle);
}

int FakeStorage::file_size(int handle, std::uint64_t& size) {
  if (int error = begin_call(Call::kFileSize)) return error;
  Handle* h = find_handle(handle);
  if (h == nullptr) return EBADF;
  size = h->bytes->bytes.size();
  return 0;
}

// A read at or past the end succeeds with `got` at 0, and one across the end is short: 128 bytes
// asked for at 100 in a file of 150 give 50.
int FakeStorage::read_at(int handle, std::uint64_t offset, void* data, std::size_t count,
                         std::size_t& got) {
  if (int error = begin_call(Call::kReadAt)) return error;
  Handle* h = find_handle(handle);
  if (h == nullptr) return EBADF;
  const std::string& bytes = h->bytes->bytes;
  got = 0;
  if (auto spot = spot_reached(read_spots_, *h, offset, count); spot != read_spots_.end()) {
    const int error = spot->error;
    // Counts the bytes before the spot that the file really has. A read at 0 with a spot at 60
    // gives 60 from a file of 100 and 50 from a file of 50. The inner maximum keeps the result at
    // 0 when the read starts past the end.
    got = static_cast<std::size_t>(
        std::min<std::uint64_t>(spot->offset, std::max<std::uint64_t>(bytes.size(), offset)) -
        offset);
    if (got != 0) std::memcpy(data, bytes.data() + offset, got);
    // Erasing ends the iterator's life, which is why the error was copied out above. A spot
    // without `once` stays and fails again.
    if (spot->once) read_spots_.erase(spot);
    ++faults_fired_;
    return error;
  }
  if (offset < bytes.size()) {
    got = static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes.size() - offset));
    std::memcpy(data, bytes.data() + offset, got);
  }
  return 0;
}

// Stores everything or, at a fault spot, just the bytes before it, with `written` giving the
// number. The other failures store nothing.
int FakeStorage::write_counted_at(int handle, std::uint64_t offset, const void* data,
                                  std::size_t count, std::size_t& written) {
  written = 0;
  if (int error = begin_call(Call::kWriteAt)) return error;
  Handle* h = find_handle(handle);
  if (h == nullptr) return EBADF;
  if (!h->writable) return EBADF;
  if (read_only_) {
    ++faults_fired_;
    return EROFS;
  }
  FileData& file = *h->bytes;
  if (auto spot = spot_reached(write_spots_, *h, offset, count); spot != write_spots_.end()) {
    const int error = spot->error;
    // A write at 128 that meets a spot at 200 still stores 72 bytes, like a device that fails
    // partway.
    const auto before = static_cast<std::size_t>(spot->offset - offset);
    if (offset + before > file.bytes.size()) resize(file, offset + before);
    if (before != 0) {
      std::memcpy(file.bytes.data() + offset, data, before);
      std::fill_n(file.unsynced.begin() + static_cast<std::ptrdiff_t>(offset), before, true);
    }
    written = before;
    if (spot->once) write_spots_.erase(spot);
    ++faults_fired_;
    return error;
  }
  const std::uint64_t new_size = std::max<std::uint64_t>(file.bytes.size(), offset + count);
  // The file's old size is taken out before its new one is added. With a limit of 1000 and 900
  // stored, growing a file from 100 to 250 would make 1050 and is refused whole.
  if (limit_ && bytes_stored() - file.bytes.size() + new_size > limit_->bytes) {
    ++faults_fired_;
    return limit_->error;
  }
  if (new_size > file.bytes.size()) resize(file, new_size);
  if (count != 0) std::memcpy(file.bytes.data() + offset, data, count);
  // Overwritten bytes need the mark as much as new ones, or sync would leave the old ones on the
  // disk.
  std::fill_n(file.unsynced.begin() + static_cast<std::ptrdiff_t>(offset), count, true);
  written = count;
  ++file.changes;
  return 0;
}

// New positions are zero bytes that have not been brought to the disk.
void FakeStorage::resize(FileData& file, std::uint64_t size) {
  const auto n = static_cast<std::size_t>(size);
  ++file.changes;
  file.bytes.resize(n, '\0');
  // There is one mark per byte, and sync walks both by the same index, so the two sizes must
  // change together.
  file.unsynced.resize(n, true);
}

int FakeStorage::close(int handle) {
  const int error = begin_call(Call::kClose);
  // The handle goes even when an error is injected, so a caller cannot close it a second time. A
  // lock held through it ends here as well.
  const bool known = handles_.erase(handle) != 0;
  if (error != 0) return error;
  return known ? 0 : EBADF;
}

// Closes the handle and removes the file if this handle's opening created it. It passes begin_call
// as a close and then as a removal, so a fault can hit either.
int FakeStorage::abandon(int handle) {
  const Handle* h = find_handle(handle);
  if (h == nullptr) return EBADF;
  // Copied before close erases the handle. Holding the data also keeps its address from being
  // reused before the comparison below.
  const std::string created = h->created;
  const Bytes bytes = h->bytes;
  const int closed = close(handle);
  if (created.empty()) return closed;
  if (int error = begin_call(Call::kRemove)) return error;
  auto [dir, name] = split_path(created);
  Directory* d = find_directory(dir);
  if (d == nullptr) return closed;
  const auto named = d->files.find(name);
  // The name may have been given to another file since; only the file that was opened here is
  // removed.
  if (named != d->files.end() && named->second == bytes) d->files.erase(named);
  return closed;
}

int FakeStorage::sync(int handle) {
  const int error = begin_call(Call::kSync);
  Handle* h = find_handle(handle);
  if (h == nullptr) return error != 0 ? error : EBADF;
  // Only directory handles carry a directory name. They have no bytes to sync, so a success is
  // merely counted for the tests.
  if (!h->directory.empty()) {
    if (error == 0) ++directory_syncs_[h->directory];
    return error;
  }
  FileData& file = *h->bytes;
  if (error == 0) {
    // Only marked bytes are copied. Bytes whose marks an earlier failed sync dropped keep their
    // old value on the disk, or zero where the file has grown.
    file.on_disk.resize(file.bytes.size(), '\0');
    for (std::size_t i = 0; i < file.bytes.size(); ++i) {
      if (file.unsynced[i]) file.on_disk[i] = file.bytes[i];
    }
  }
  // The marks go after a failure too, so a repeated sync succeeds without bringing those bytes
  // over; they must be written again. Linux can treat a failed fsync the same way.
  std::fill(file.unsynced.begin(), file.unsynced.end(), false);
  return error;
}

int FakeStorage::link_count(int handle, std::uint64_t& links) {
  if (int error = begin_call(Call::kLinkCount)) return error;
  Handle* h = find_handle(handle);
  if (h == nullptr) return EBADF;
  links = 0;
  for (const auto& entry : directories_) {
    // Names share one FileData when they are links to the same file, so equal pointers are
    // counted: 0 for a temporary without a name, 2 after link_entry.
    for (const auto& file : entry.second.files) links += file.second == h->bytes ? 1 : 0;
  }
  return 0;
}

int FakeStorage::truncate(int handle, std::uint64_t size) {
  if (int error = begin_call(Call::kTruncate)) return error;
  Handle* h = find_handle(handle);
  if (h == nullptr || !h->writable) return EBADF;
  // The synced copy keeps its old length until the next successful sync.
  resize(*h->bytes, size);
  return 0;
}

}  // namespace mergeloom

namespace mergeloom {

int FakeStorage::create_new(const std::string& path, int& handle) {
  if (int error = begin_call(Call::kCreateNew)) return error;
  auto [dir, name] = split_path(path);
  const Directory* d = find_directory(dir);
  if (d == nullptr) return ENOENT;
  // With existing names refused here, the opening below creates the file, and abandon can take it
  // away again.
  if (d->files.count(name) != 0) return EEXIST;
  return open_file(path, true, true, handle);
}

int FakeStorage::rename(const std::string& from, const std::string& to) {
  if (int error = begin_call(Call::kRename)) return error;
  auto [from_dir, from_name] = split_path(from);
  auto [to_dir, to_name] = split_path(to);
  Directory* source = find_directory(from_dir);
  Directory* target = find_directory(to_dir);
  if (source == nullptr || target == nullptr) return ENOENT;
  auto it = source->files.find(from_name);
  if (it == source->files.end()) return ENOENT;
  if (read_only_) {
    ++faults_fired_;
    return EROFS;
  }
  // Held across the erase, so the data survives. Erasing the old name before setting the new one
  // also lets a file be renamed to its own name.
  Bytes bytes = it->second;
  source->files.erase(it);
  target->files[to_name] = std::move(bytes);
  return 0;
}

int FakeStorage::remove(const std::string& path) {
  if (int error = begin_call(Call::kRemove)) return error;
  auto [dir, name] = split_path(path);
  Directory* d = find_directory(dir);
  if (d == nullptr || d->files.count(name) == 0) return ENOENT;
  if (read_only_) {
    ++faults_fired_;
    return EROFS;
  }
  d->files.erase(name);
  return 0;
}

}  // namespace mergeloom

// --- Outputs committed whole

namespace mergeloom {

std::string FakeStorage::normal_name(const std::string& dir) {
  return normal_directory(dir);
}

int FakeStorage::mode(const std::string& path) const {
  const FileData* f = find_file(path);
  return f == nullptr ? -1 : f->mode;
}

void FakeStorage::set_mode(const std::string& path, int mode) {
  auto [dir, name] = split_path(path);
  if (Directory* d = find_directory(dir); d != nullptr && d->files.count(name) != 0) {
    d->files[name]->mode = mode;
  }
}

bool FakeStorage::locked(const std::string& dir) const {
  // A lock is a flag in its handle, so the handles are the only place to look.
  return std::any_of(handles_.begin(), handles_.end(), [&](const auto& entry) {
    return entry.second.locks && entry.second.directory == normal_directory(dir);
  });
}

void FakeStorage::put_entry(const std::string& path, EntryKind kind) {
  auto [dir, name] = split_path(path);
  // Entries that are not plain files have a kind and no data, so they are kept apart from the
  // files.
  directories_[dir].others[name] = kind;
}

// Gives null for an unknown handle, for a file's handle and for a directory removed since it was
// opened; callers report all three as EBADF.
FakeStorage::Directory* FakeStorage::directory_of_handle(int dir) {
  Handle* h = find_handle(dir);
  if (h == nullptr || h->directory.empty()) return nullptr;
  return find_directory(h->directory);
}

int FakeStorage::path_kind(const std::string& path, EntryKind& kind) {
  if (int error = begin_call(Call::kPathKind)) return error;
  return kind_at(path, kind);
}

// A missing name is a success with kMissing, while a missing parent directory is ENOENT. Not being
// counted as a call, it can serve facts_at as well as path_kind.
int FakeStorage::kind_at(const std::string& path, EntryKind& kind) const {
  if (find_directory(path) != nullptr) {
    kind = EntryKind::kDirectory;
    return 0;
  }
  auto [dir, name] = split_path(path);
  const Directory* d = find_directory(dir);
  if (d == nullptr) return ENOENT;
  kind = EntryKind::kMissing;
  if (d->files.count(name) != 0) kind = EntryKind::kRegular;
  // Looked up last, so an entry put here hides a file of the same name.
  if (auto it = d->others.find(name); it != d->others.end()) kind = it->second;
  return 0;
}

int FakeStorage::open_directory(const std::string& dir, int& handle) {
  if (int error = begin_call(Call::kOpenDirectory)) return error;
  if (find_directory(dir) == nullptr) return ENOENT;
  handle = next_handle_++;
  handles_[handle] = Handle{nullptr, false, normal_directory(dir), false, {}};
  return 0;
}

// Does not wait: a lock held through another handle gives EWOULDBLOCK at once, while locking again
// through the same handle succeeds.
int FakeStorage::lock_directory(int dir, int) {
  if (int error = begin_call(Call::kLockDirectory)) return error;
  Handle* h = find_handle(dir);
  if (h == nullptr || h->directory.empty()) return EBADF;
  // Stands for a holder that has no handle in this storage.
  if (held_elsewhere_.count(h->directory) != 0) return EWOULDBLOCK;
  for (const auto& entry : handles_) {
    if (entry.first != dir && entry.second.locks && entry.second.directory == h->directory) {
      return EWOULDBLOCK;
    }
  }
  h->locks = true;
  return 0;
}

// Every file is the user's own; its inode is where its bytes are held.
int FakeStorage::facts_at(int dir, const std::string& name, dostools::EntryFacts& facts) {
  // Cleared before anything can fail, so an error does not leave the facts of an earlier entry
  // behind.
  facts = dostools::EntryFacts{};
  if (int error = begin_call(Call::kFactsAt)) return error;
  const Handle* h = find_handle(dir);
  if (h == nullptr || h->directory.empty()) return EBADF;
  const std::string path = h->directory + "/" + name;
  EntryKind kind = EntryKind::kMissing;
  if (int error = kind_at(path, kind)) return error;
  if (kind == EntryKind::kMissing) return ENOENT;
  facts.kind = kind;
  facts.links = 1;
  facts.owner = kOwner;
  facts.group = kGroup;
  if (const Directory* d = find_directory(h->directory); d != nullptr) {
    const auto it = d->files.find(name);
    if (it != d->files.end() && kind == EntryKind::kRegular) fill_facts(*it->second, facts);
  }
  return 0;
}

int FakeStorage::facts_of(int handle, dostools::EntryFacts& facts) {
  facts = dostools::EntryFacts{};
  if (int error = begin_call(Call::kFactsOf)) return error;
  const Handle* h = find_handle(handle);
  if (h == nullptr) return EBADF;
  facts.links = 1;
  facts.owner = kOwner;
  facts.group = kGroup;
  if (!h->directory.empty()) {
    facts.kind = EntryKind::kDirectory;
    // A directory has no FileData whose address could serve, so its name gives a number that is
    // the same for every handle on it.
    facts.inode = std::hash<std::string>{}(h->directory);
    return 0;
  }
  facts.kind = EntryKind::kRegular;
  fill_facts(*h->bytes, facts);
  return 0;
}

void FakeStorage::fill_facts(const FileData& file, dostools::EntryFacts& facts) {
  facts.device = 1;
  // The address follows the data through renames and links, so two names of one file show the same
  // inode.
  facts.inode = reinterpret_cast<std::uintptr_t>(&file);
  facts.mode = static_cast<unsigned>(file.mode);
  facts.state.size = file.bytes.size();
  // The change count stands for both times, so successive changes differ without waiting for a
  // clock.
  facts.state.modified_seconds = file.changes;
  facts.state.changed_seconds = file.changes;
}

int FakeStorage::open_entry(int dir, const std::string& name, int& handle) {
  if (int error = begin_call(Call::kOpenEntry)) return error;
  const Directory* d = directory_of_handle(dir);
  if (d == nullptr) return EBADF;
  if (auto it = d->others.find(name); it != d->others.end()) {
    // A symbolic link is refused and not followed, with the error that open gives under
    // O_NOFOLLOW.
    return it->second == EntryKind::kSymlink ? ELOOP : EINVAL;
  }
  return open_file(find_handle(dir)->directory + "/" + name, false, false, handle);
}

int FakeStorage::create_temporary(int dir, const std::string& output_name, int& handle,
                                  std::string& name) {
  if (int error = begin_call(Call::kCreateTemporary)) return error;
  Directory* d = directory_of_handle(dir);
  if (d == nullptr) return EBADF;
  if (read_only_) {
    ++faults_fired_;
    return EROFS;
  }
  auto bytes = std::make_shared<FileData>();
  // Readable by the owner alone until keep_mode sets the final mode.
  bytes->mode = 0600;
  name.clear();
  if (output_name.size() > dostools::kNameLimit) return ENAMETOOLONG;
  // Without named temporaries the data hangs on the handle alone and `name` stays empty, as with
  // O_TMPFILE on Linux; name_temporary gives it a name later.
  if (named_temporaries_) {
    do {
      name = temporary_name(output_name, ++temporaries_made_);
    } while (d->files.count(name) != 0);
    if (name.size() > dostools::kNameLimit) return ENAMETOOLONG;
    d->files[name] = bytes;
  }
  handle = next_handle_++;
  // No created path is noted, so abandon only closes this handle; a name made above must be
  // removed through remove_entry.
  handles_[handle] = Handle{bytes, true, {}, false, {}};
  return 0;
}

int FakeStorage::name_temporary(int dir, int handle, const std::string& output_name,
                                std::string& name) {
  if (int error = begin_call(Call::kNameTemporary)) return error;
  Directory* d = directory_of_handle(dir);
  const Handle* h = find_handle(handle);
  if (d == nullptr || h == nullptr) return EBADF;
  // A name that is already set means create_temporary gave one, and there is nothing left to do.
  if (!name.empty()) return 0;
  if (read_only_) {
    ++faults_fired_;
    return EROFS;
  }
  // Counts on until the name is free, so a leftover temporary is not overwritten.
  do {
    name = temporary_name(output_name, ++temporaries_made_);
  } while (d->files.count(name) != 0);
  if (name.size() > dostools::kNameLimit) return ENAMETOOLONG;
  d->files[name] = h->bytes;
  return 0;
}

int FakeStorage::copy_contents(int from, int to) {
  if (int error = begin_call(Call::kCopyContents)) return error;
  const Handle* source = find_handle(from);
  Handle* target = find_handle(to);
  if (source == nullptr || target == nullptr || !target->writable) return EBADF;
  FileData& file = *target->bytes;
  const std::string& bytes = source->bytes->bytes;
  if (limit_ && bytes_stored() + bytes.size() > limit_->bytes) {
    ++faults_fired_;
    return limit_->error;
  }
  file.bytes = bytes;
  // Every byte is marked, so the copy reaches the disk only through a sync of the target.
  file.unsynced.assign(bytes.size(), true);
  return 0;
}

int FakeStorage::keep_owner(int handle, unsigned, unsigned, dostools::OwnerKept& kept) {
  kept = dostools::OwnerKept::kBoth;
  if (int error = begin_call(Call::kKeepOwner)) return error;
  if (find_handle(handle) == nullptr) return EBADF;
  // Unless a refusal has been set, owner and group both count as kept; the values passed in are
  // not stored.
  if (!owner_refusal_) return 0;
  kept = owner_refusal_->kept;
  return owner_refusal_->error;
}

int FakeStorage::keep_mode(int handle, unsigned mode) {
  if (int error = begin_call(Call::kKeepMode)) return error;
  Handle* target = find_handle(handle);
  // Handles on directories have no data and so no mode to set.
  if (target == nullptr || target->bytes == nullptr) return EBADF;
  target->bytes->mode = static_cast<int>(mode);
  return 0;
}

// Checks the handle and stores nothing, because the times reported come from the change count.
int FakeStorage::keep_modification_time(int handle, std::int64_t, std::int64_t) {
  if (int error = begin_call(Call::kKeepModificationTime)) return error;
  return find_handle(handle) == nullptr ? EBADF : 0;
}

int FakeStorage::link_entry(int dir, const std::string& from, const std::string& to) {
  if (int error = begin_call(Call::kLinkEntry)) return error;
  Directory* d = directory_of_handle(dir);
  if (d == nullptr) return EBADF;
  const auto it = d->files.find(from);
  if (it == d->files.end()) return ENOENT;
  if (read_only_) {
    ++faults_fired_;
    return EROFS;
  }
  d->others.erase(to);
  // Both names now hold the same data, so a write through one shows under the other and link_count
  // sees two.
  d->files[to] = it->second;
  return 0;
}

int FakeStorage::rename_entry(int dir, const std::string& from, const std::string& to,
                              bool replace) {
  if (int error = begin_call(Call::kRename)) return error;
  Directory* d = directory_of_handle(dir);
  if (d == nullptr) return EBADF;
  auto it = d->files.find(from);
  if (it == d->files.end()) return ENOENT;
  if (read_only_) {
    ++faults_fired_;
    return EROFS;
  }
  if (to.size() > dostools::kNameLimit) return ENAMETOOLONG;
  // Without `replace` a name of either sort blocks the rename, and both files stay as they were.
  if (!replace && (d->files.count(to) != 0 || d->others.count(to) != 0)) return EEXIST;
  Bytes bytes = it->second;
  d->files.erase(it);
  // An entry left here would hide the renamed file from kind_at and open_entry.
  d->others.erase(to);
  d->files[to] = std::move(bytes);
  return 0;
}

int FakeStorage::remove_entry(int dir, const std::string& name) {
  if (int error = begin_call(Call::kRemove)) return error;
  Directory* d = directory_of_handle(dir);
  if (d == nullptr) return EBADF;
  if (d->files.count(name) == 0) return ENOENT;
  if (read_only_) {
    ++faults_fired_;
    return EROFS;
  }
  d->files.erase(name);
  return 0;
}

// Every file of the fake is the user's own, with one link.
int FakeStorage::remove_leftovers(int dir) {
  if (int error = begin_call(Call::kRemoveLeftovers)) return error;
  Directory* d = directory_of_handle(dir);
  if (d == nullptr) return EBADF;
  // Leftovers are no reason to fail: a read-only disk keeps them and the call still succeeds.
  if (read_only_) return 0;
  std::erase_if(d->files, [](const auto& entry) { return is_temporary_name(entry.first); });
  return 0;
}

int FakeStorage::file_state(int handle, dostools::FileState& state) {
  if (int error = begin_call(Call::kFileState)) return error;
  const Handle* h = find_handle(handle);
  if (h == nullptr) return EBADF;
  state = dostools::FileState{};
  state.size = h->bytes->bytes.size();
  // The same count as in fill_facts, so a state taken through a handle compares equal to one taken
  // by name as long as nothing has changed.
  state.modified_seconds = h->bytes->changes;
  state.changed_seconds = h->bytes->changes;
  return 0;
}

// Writes over part of a file behind the program's back, without counting as a call. The file must
// exist, since at() throws otherwise; bytes outside the range stay.
void FakeStorage::change_in_place(const std::string& path, std::uint64_t offset,
                                  std::string_view bytes) {
  auto [dir, name] = split_path(path);
  FileData& file = *directories_.at(dir).files.at(name);
  if (offset + bytes.size() > file.bytes.size()) resize(file, offset + bytes.size());
  std::copy(bytes.begin(), bytes.end(), file.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  // With the size unchanged, this count is all that tells the new state from the old.
  ++file.changes;
}

}  // namespace mergeloom
