#include "memory_storage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace dostools_web {

using dostools::EntryFacts;
using dostools::EntryKind;

namespace {

constexpr char kDirectory[] = ".";
constexpr char kDirectoryPrefix[] = "./";
constexpr std::uint64_t kDevice = 1;
constexpr std::uint64_t kDirectoryInode = 0;  // the files' count from 1
constexpr unsigned kNewFileMode = 0644;

}  // namespace

bool MemoryStorage::File::take_in() {
  if (!from_input) return true;
  try {
    bytes.resize(input.size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (read_input(input, 0, bytes.data(), bytes.size()) != bytes.size()) return false;
  from_input = false;
  return true;
}

MemoryStorage::FilePtr MemoryStorage::new_file(const std::string& name) {
  auto file = std::make_shared<File>();
  file->name = name;
  file->inode = next_inode_++;
  return file;
}

std::uint64_t MemoryStorage::links_of(const FilePtr& file) const {
  return static_cast<std::uint64_t>(std::count_if(
      files_.begin(), files_.end(), [&file](const auto& entry) { return entry.second == file; }));
}

void MemoryStorage::add_input(const std::string& name, InputSource source) {
  FilePtr file = new_file(name);
  file->from_input = true;
  file->input = source;
  files_[name] = std::move(file);
}

std::vector<MemoryStorage::Output> MemoryStorage::written() const {
  std::vector<Output> outputs;
  for (const auto& [name, file] : files_) {
    if (!file->from_input) outputs.push_back({name, &file->bytes});
  }
  return outputs;
}

std::string MemoryStorage::entry_of(const std::string& path) {
  std::string name = path.starts_with(kDirectoryPrefix) ? path.substr(2) : path;
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return {};
  return name;
}

bool MemoryStorage::is_directory(const std::string& path) {
  return path == kDirectory || path == kDirectoryPrefix;
}

int MemoryStorage::new_handle(Handle handle) {
  const int number = next_handle_++;
  handles_[number] = std::move(handle);
  return number;
}

MemoryStorage::Handle* MemoryStorage::find(int handle) {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

MemoryStorage::File* MemoryStorage::file_of(int handle) {
  Handle* found = find(handle);
  return found == nullptr ? nullptr : found->file.get();
}

int MemoryStorage::directory_exists(const std::string& dir) {
  if (is_directory(dir)) return 0;
  return files_.count(entry_of(dir)) != 0 ? ENOTDIR : ENOENT;
}

int MemoryStorage::list_directory(const std::string& dir, std::vector<std::string>& names) {
  if (int error = directory_exists(dir)) return error;
  names.clear();
  for (const auto& entry : files_) names.push_back(entry.first);
  return 0;
}

int MemoryStorage::open_file(const std::string& name, bool writable, int& handle) {
  auto it = files_.find(name);
  if (it == files_.end()) return ENOENT;
  handle = new_handle({it->second, writable});
  return 0;
}

int MemoryStorage::open_for_reading(const std::string& path, int& handle) {
  if (is_directory(path)) return EISDIR;
  return open_file(entry_of(path), false, handle);
}

int MemoryStorage::open_for_update(const std::string& path, bool create, int& handle) {
  const std::string name = entry_of(path);
  if (name.empty()) return is_directory(path) ? EISDIR : ENOENT;
  if (create && files_.count(name) == 0) files_[name] = new_file(name);
  return open_file(name, true, handle);
}

int MemoryStorage::file_size(int handle, std::uint64_t& size) {
  File* file = file_of(handle);
  if (file == nullptr) return EBADF;
  size = file->size();
  return 0;
}

int MemoryStorage::read_at(int handle, std::uint64_t offset, void* data, std::size_t count,
                           std::size_t& got) {
  got = 0;
  File* file = file_of(handle);
  if (file == nullptr) return EBADF;
  const std::uint64_t size = file->size();
  if (offset >= size) return 0;
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(count, size - offset));
  if (!file->from_input) {
    std::memcpy(data, file->bytes.data() + offset, wanted);
    got = wanted;
    return 0;
  }
  got = read_input(file->input, offset, data, wanted);
  if (progress_ != nullptr) progress_(file->name, offset + got, size);
  return got == wanted ? 0 : EIO;
}

// What the page cannot hold fails the write as a full disk would, and is remembered by name.
int MemoryStorage::refused(const File& file) {
  if (std::find(too_large_.begin(), too_large_.end(), file.name) == too_large_.end()) {
    too_large_.push_back(file.name);
  }
  return ENOMEM;
}

int MemoryStorage::write_counted_at(int handle, std::uint64_t offset, const void* data,
                                    std::size_t count, std::size_t& written) {
  written = 0;
  Handle* found = find(handle);
  if (found == nullptr || found->file == nullptr || !found->writable) return EBADF;
  File& file = *found->file;
  if (!file.take_in()) return refused(file);
  try {
    if (offset == file.bytes.size()) {
      file.bytes.append(static_cast<const char*>(data), count);
      written = count;
      return 0;
    }
    if (offset + count > file.bytes.size()) file.bytes.resize(offset + count);
  } catch (const std::bad_alloc&) {
    return refused(file);
  }
  std::memcpy(file.bytes.data() + offset, data, count);
  written = count;
  return 0;
}

int MemoryStorage::close(int handle) {
  return handles_.erase(handle) != 0 ? 0 : EBADF;
}

// The page's batch never opens a file for update, so there is nothing of its own to remove.
int MemoryStorage::abandon(int handle) {
  return close(handle);
}

int MemoryStorage::sync(int handle) {
  return find(handle) != nullptr ? 0 : EBADF;
}

int MemoryStorage::link_count(int handle, std::uint64_t& links) {
  Handle* found = find(handle);
  if (found == nullptr || found->file == nullptr) return EBADF;
  links = links_of(found->file);
  return 0;
}

int MemoryStorage::truncate(int handle, std::uint64_t size) {
  Handle* found = find(handle);
  if (found == nullptr || found->file == nullptr || !found->writable) return EBADF;
  if (!found->file->take_in()) return refused(*found->file);
  try {
    found->file->bytes.resize(size);
  } catch (const std::bad_alloc&) {
    return refused(*found->file);
  }
  return 0;
}

int MemoryStorage::create_new(const std::string& path, int& handle) {
  const std::string name = entry_of(path);
  if (name.empty()) return is_directory(path) ? EEXIST : ENOENT;
  if (files_.count(name) != 0) return EEXIST;
  return open_for_update(path, true, handle);
}

int MemoryStorage::rename(const std::string& from, const std::string& to) {
  const std::string from_name = entry_of(from);
  const std::string to_name = entry_of(to);
  if (from_name.empty() || to_name.empty()) return ENOENT;
  auto it = files_.find(from_name);
  if (it == files_.end()) return ENOENT;
  FilePtr file = it->second;
  files_.erase(it);
  files_[to_name] = std::move(file);
  return 0;
}

int MemoryStorage::remove(const std::string& path) {
  return files_.erase(entry_of(path)) != 0 ? 0 : ENOENT;
}

int MemoryStorage::path_kind(const std::string& path, EntryKind& kind) {
  if (is_directory(path)) {
    kind = EntryKind::kDirectory;
  } else {
    kind = files_.count(entry_of(path)) != 0 ? EntryKind::kRegular : EntryKind::kMissing;
  }
  return 0;
}

// Nothing but the run itself changes the page's files, so the size tells every change that
// matters; the times stay at zero.
int MemoryStorage::file_state(int handle, dostools::FileState& state) {
  File* file = file_of(handle);
  if (file == nullptr) return EBADF;
  state = dostools::FileState{};
  state.size = file->size();
  return 0;
}

int MemoryStorage::open_directory(const std::string& dir, int& handle) {
  if (int error = directory_exists(dir)) return error;
  handle = new_handle({});
  return 0;
}

int MemoryStorage::lock_directory(int dir, int) {
  return find(dir) != nullptr ? 0 : EBADF;
}

// No run before this one left anything in the page's directory.
int MemoryStorage::remove_leftovers(int dir) {
  return find(dir) != nullptr ? 0 : EBADF;
}

int MemoryStorage::facts_at(int dir, const std::string& name, EntryFacts& facts) {
  facts = EntryFacts{};
  if (find(dir) == nullptr) return EBADF;
  auto it = files_.find(name);
  if (it == files_.end()) return ENOENT;
  return facts_of_file(it->second, facts);
}

int MemoryStorage::facts_of(int handle, EntryFacts& facts) {
  facts = EntryFacts{};
  Handle* found = find(handle);
  if (found == nullptr) return EBADF;
  if (found->file == nullptr) {
    facts.kind = EntryKind::kDirectory;
    facts.device = kDevice;
    facts.inode = kDirectoryInode;
    facts.links = 1;
    return 0;
  }
  return facts_of_file(found->file, facts);
}

int MemoryStorage::facts_of_file(const FilePtr& file, EntryFacts& facts) const {
  facts.kind = EntryKind::kRegular;
  facts.device = kDevice;
  facts.inode = file->inode;
  facts.links = links_of(file);
  facts.mode = kNewFileMode;
  facts.state.size = file->size();
  return 0;
}

int MemoryStorage::open_entry(int dir, const std::string& name, int& handle) {
  if (find(dir) == nullptr) return EBADF;
  return open_file(name, false, handle);
}

int MemoryStorage::create_temporary(int dir, const std::string& output_name, int& handle,
                                    std::string& name) {
  if (find(dir) == nullptr) return EBADF;
  handle = new_handle({new_file(output_name), true});
  name.clear();  // a file without a name until its commit
  return 0;
}

int MemoryStorage::name_temporary(int dir, int handle, const std::string& output_name,
                                  std::string& name) {
  Handle* found = find(handle);
  if (find(dir) == nullptr || found == nullptr || found->file == nullptr) return EBADF;
  if (!name.empty()) return 0;
  do {
    name = mergeloom::temporary_name(output_name, ++temporaries_);
  } while (files_.count(name) != 0);
  files_[name] = found->file;
  return 0;
}

int MemoryStorage::copy_contents(int from, int to) {
  File* source = file_of(from);
  File* target = file_of(to);
  if (source == nullptr || target == nullptr) return EBADF;
  try {
    target->bytes.resize(static_cast<std::size_t>(source->size()));
  } catch (const std::bad_alloc&) {
    return refused(*target);
  }
  target->from_input = false;
  std::size_t got = 0;
  if (source->from_input) {
    got = read_input(source->input, 0, target->bytes.data(), target->bytes.size());
  } else {
    std::memcpy(target->bytes.data(), source->bytes.data(), source->bytes.size());
    got = source->bytes.size();
  }
  return got == target->bytes.size() ? 0 : EIO;
}

// Every file of the page has the same owner, group and mode, and no times: there is nothing to
// give a new file.
int MemoryStorage::keep_owner(int handle, unsigned, unsigned, dostools::OwnerKept& kept) {
  kept = dostools::OwnerKept::kBoth;
  return file_of(handle) != nullptr ? 0 : EBADF;
}

int MemoryStorage::keep_mode(int handle, unsigned) {
  return file_of(handle) != nullptr ? 0 : EBADF;
}

int MemoryStorage::keep_modification_time(int handle, std::int64_t, std::int64_t) {
  return file_of(handle) != nullptr ? 0 : EBADF;
}

unsigned MemoryStorage::new_file_mode() {
  return kNewFileMode;
}

int MemoryStorage::link_entry(int dir, const std::string& from, const std::string& to) {
  if (find(dir) == nullptr) return EBADF;
  auto it = files_.find(from);
  if (it == files_.end()) return ENOENT;
  files_[to] = it->second;
  return 0;
}

int MemoryStorage::rename_entry(int dir, const std::string& from, const std::string& to,
                                bool replace) {
  if (find(dir) == nullptr) return EBADF;
  auto it = files_.find(from);
  if (it == files_.end()) return ENOENT;
  if (!replace && files_.count(to) != 0) return EEXIST;
  FilePtr file = it->second;
  files_.erase(it);
  file->name = to;
  files_[to] = std::move(file);
  return 0;
}

int MemoryStorage::remove_entry(int dir, const std::string& name) {
  if (find(dir) == nullptr) return EBADF;
  return files_.erase(name) != 0 ? 0 : ENOENT;
}

}  // namespace dostools_web
