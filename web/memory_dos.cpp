#include "memory_dos.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "in_place.h"

namespace dostools_web {

using dostools::EntryFacts;
using dostools::EntryKind;
using text::Handle;
using text::kNoHandle;
using text::Transfer;

namespace {

constexpr int kVersion = 5;
constexpr std::uint64_t kDevice = 1;
constexpr unsigned kFileMode = 0644;
constexpr std::uint64_t kDirectoryInode = 0;  // the files' count from 1
constexpr std::string_view kDirectory = ".";

}  // namespace

void MemoryDos::add_input(const std::string& name, InputSource source) {
  auto file = std::make_shared<File>();
  file->name = name;
  file->inode = next_inode_++;
  file->from_input = true;
  file->input = source;
  files_[name] = std::move(file);
}

std::vector<MemoryDos::Output> MemoryDos::committed() const {
  std::vector<Output> outputs;
  for (const auto& [name, file] : files_) {
    if (file->committed) outputs.push_back({name, &file->bytes});
  }
  return outputs;
}

MemoryDos::Open* MemoryDos::find(Handle handle) {
  auto it = open_.find(handle);
  return it == open_.end() ? nullptr : &it->second;
}

Handle MemoryDos::new_handle(Open open) {
  const Handle handle = next_handle_++;
  open_[handle] = std::move(open);
  return handle;
}

void MemoryDos::facts(const File& file, EntryFacts& facts) const {
  facts.kind = EntryKind::kRegular;
  facts.device = kDevice;
  facts.inode = file.inode;
  facts.links = 1;
  facts.mode = kFileMode;
  facts.state.size = file.size();
}

int MemoryDos::version() {
  return kVersion;
}

std::unique_ptr<char[]> MemoryDos::reserve(std::size_t size) {
  return std::unique_ptr<char[]>(new (std::nothrow) char[size]);
}

Handle MemoryDos::open_file(std::string_view, text::Access, int& error) {
  error = ENOENT;
  return kNoHandle;
}

Handle MemoryDos::open_device(text::Device, text::Access, int& error) {
  error = ENOENT;
  return kNoHandle;
}

bool MemoryDos::is_same_file(Handle, std::string_view) {
  return false;
}

bool MemoryDos::are_same_file(Handle, Handle) {
  return false;
}

Transfer MemoryDos::read(Handle handle, char* buffer, std::size_t size) {
  Open* open = find(handle);
  if (open == nullptr || open->file == nullptr) return {0, EBADF, true};
  File& file = *open->file;
  const std::uint64_t total = file.size();
  if (open->position >= total) return {};
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, total - open->position));
  std::size_t got = wanted;
  if (file.from_input) {
    got = read_input(file.input, open->position, buffer, wanted);
  } else {
    std::memcpy(buffer, file.bytes.data() + open->position, wanted);
  }
  open->position += got;
  if (progress_ != nullptr && file.from_input) progress_(file.name, open->position, total);
  if (got != wanted) return {got, EIO, true};
  return {got, 0, false};
}

Transfer MemoryDos::write(Handle handle, const char* buffer, std::size_t size) {
  std::string* into = nullptr;
  if (handle == text::kStandardOutput) into = &standard_output_;
  if (handle == text::kStandardError) into = &standard_error_;
  if (Open* open = find(handle); open != nullptr && open->file != nullptr) {
    into = &open->file->bytes;
  }
  if (into == nullptr) return {0, EBADF, true};
  try {
    into->append(buffer, size);
    if (into == &standard_output_ || into == &standard_error_) transcript_.append(buffer, size);
  } catch (const std::bad_alloc&) {
    // What the page cannot hold fails as a full disk does, with the file's line.
    return {0, ENOMEM, true};
  }
  return {size, 0, false};
}

int MemoryDos::close(Handle handle) {
  if (handle == text::kStandardOutput || handle == text::kStandardError) return 0;
  return open_.erase(handle) != 0 ? 0 : EBADF;
}

bool MemoryDos::is_terminal(Handle) {
  return false;
}

Transfer MemoryDos::read_keys(char*, std::size_t) {
  return {};
}

void MemoryDos::echo_keys(const char*, std::size_t) {}

std::string MemoryDos::describe(int error) {
  return std::strerror(error);
}

int MemoryDos::rewind(Handle handle) {
  Open* open = find(handle);
  if (open == nullptr) return EBADF;
  open->position = 0;
  return 0;
}

int MemoryDos::open_directory(const std::string& path, int& dir) {
  if (path != kDirectory) return ENOENT;
  dir = new_handle({});
  return 0;
}

int MemoryDos::lock_directory(int dir, int) {
  return find(dir) != nullptr ? 0 : EBADF;
}

// No run before this one left anything in the page's directory.
int MemoryDos::remove_leftovers(int dir) {
  return find(dir) != nullptr ? 0 : EBADF;
}

int MemoryDos::facts_at(int, const std::string& name, EntryFacts& found) {
  found = EntryFacts{};
  auto it = files_.find(name);
  if (it == files_.end()) return ENOENT;
  facts(*it->second, found);
  return 0;
}

int MemoryDos::facts_of(int handle, EntryFacts& found) {
  found = EntryFacts{};
  Open* open = find(handle);
  if (open == nullptr) return EBADF;
  if (open->file == nullptr) {
    found.kind = EntryKind::kDirectory;
    found.device = kDevice;
    found.inode = kDirectoryInode;
    found.links = 1;
    return 0;
  }
  facts(*open->file, found);
  return 0;
}

int MemoryDos::open_entry(int, const std::string& name, int& handle) {
  auto it = files_.find(name);
  if (it == files_.end()) return ENOENT;
  handle = new_handle({it->second, 0});
  return 0;
}

int MemoryDos::create_temporary(int dir, const std::string&, int& handle, std::string& name) {
  if (find(dir) == nullptr) return EBADF;
  auto file = std::make_shared<File>();
  file->inode = next_inode_++;
  handle = new_handle({std::move(file), 0});
  name.clear();  // a file without a name until its commit
  return 0;
}

int MemoryDos::name_temporary(int dir, int handle, const std::string& output_name,
                              std::string& name) {
  Open* open = find(handle);
  if (find(dir) == nullptr || open == nullptr || open->file == nullptr) return EBADF;
  if (!name.empty()) return 0;
  do {
    name = dostools::temporary_name(text::kTemporaryNames, output_name, ++temporaries_);
  } while (files_.count(name) != 0);
  open->file->name = name;
  files_[name] = open->file;
  return 0;
}

// Converting in place copies nothing.
int MemoryDos::copy_contents(int, int) {
  return text::kNotOffered;
}

int MemoryDos::keep_owner(int, unsigned, unsigned, dostools::OwnerKept& kept) {
  kept = dostools::OwnerKept::kBoth;
  return 0;
}

int MemoryDos::keep_mode(int, unsigned) {
  return 0;
}

int MemoryDos::keep_modification_time(int, std::int64_t, std::int64_t) {
  return 0;
}

unsigned MemoryDos::new_file_mode() {
  return kFileMode;
}

// The page keeps no second name of a file: a backup is refused, and the file is left as it was.
int MemoryDos::link_entry(int, const std::string&, const std::string&) {
  return text::kNotOffered;
}

// The one rename of a file in place is its commit: the temporary in the place of the old file.
int MemoryDos::rename_entry(int, const std::string& from, const std::string& to, bool replace) {
  auto it = files_.find(from);
  if (it == files_.end()) return ENOENT;
  if (!replace && files_.count(to) != 0) return EEXIST;
  FilePtr file = it->second;
  files_.erase(it);
  file->name = to;
  file->committed = true;
  files_[to] = std::move(file);
  return 0;
}

int MemoryDos::remove_entry(int, const std::string& name) {
  return files_.erase(name) != 0 ? 0 : ENOENT;
}

int MemoryDos::sync(int handle) {
  return find(handle) != nullptr ? 0 : EBADF;
}

}  // namespace dostools_web
