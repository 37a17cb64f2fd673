#include "memory_dos.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace dostools_web {

using text::FileFacts;
using text::FileKind;
using text::Handle;
using text::kNoHandle;
using text::Transfer;

namespace {

constexpr int kVersion = 5;
constexpr std::uint64_t kDevice = 1;
constexpr unsigned kFileMode = 0644;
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

FileFacts MemoryDos::facts(const File& file) const {
  FileFacts facts;
  facts.kind = FileKind::regular;
  facts.device = kDevice;
  facts.inode = file.inode;
  facts.links = 1;
  facts.mode = kFileMode;
  return facts;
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

Handle MemoryDos::open_directory(std::string_view path, int& error) {
  if (path != kDirectory) {
    error = ENOENT;
    return kNoHandle;
  }
  return new_handle({});
}

int MemoryDos::lock_directory(Handle directory) {
  return find(directory) != nullptr ? 0 : EBADF;
}

FileFacts MemoryDos::facts_at(Handle, std::string_view name) {
  auto it = files_.find(std::string(name));
  if (it == files_.end()) {
    FileFacts missing;
    missing.error = ENOENT;
    return missing;
  }
  return facts(*it->second);
}

FileFacts MemoryDos::facts_of(Handle handle) {
  Open* open = find(handle);
  if (open == nullptr || open->file == nullptr) {
    FileFacts none;
    none.error = EBADF;
    return none;
  }
  return facts(*open->file);
}

Handle MemoryDos::open_at(Handle, std::string_view name, int& error) {
  auto it = files_.find(std::string(name));
  if (it == files_.end()) {
    error = ENOENT;
    return kNoHandle;
  }
  return new_handle({it->second, 0});
}

int MemoryDos::rewind(Handle handle) {
  Open* open = find(handle);
  if (open == nullptr) return EBADF;
  open->position = 0;
  return 0;
}

Handle MemoryDos::create_temporary(Handle directory, std::string_view, int& error) {
  if (find(directory) == nullptr) {
    error = EBADF;
    return kNoHandle;
  }
  auto file = std::make_shared<File>();
  file->inode = next_inode_++;
  return new_handle({std::move(file), 0});
}

int MemoryDos::keep_owner(Handle, const FileFacts&, bool& group_kept) {
  group_kept = true;
  return 0;
}

int MemoryDos::keep_mode(Handle, const FileFacts&) {
  return 0;
}

int MemoryDos::keep_modification_time(Handle, const FileFacts&) {
  return 0;
}

int MemoryDos::sync(Handle handle) {
  return find(handle) != nullptr ? 0 : EBADF;
}

int MemoryDos::commit(Handle, Handle temporary, std::string_view name) {
  Open* open = find(temporary);
  if (open == nullptr || open->file == nullptr) return EBADF;
  open->file->name = std::string(name);
  open->file->committed = true;
  files_[std::string(name)] = open->file;
  return 0;
}

void MemoryDos::discard(Handle, Handle temporary) {
  open_.erase(temporary);
}

}  // namespace dostools_web
