#include "fake_dos.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ascii.h"

namespace text {
namespace {

constexpr Handle kAuxiliaryHandle = 3;
constexpr Handle kPrinterHandle = 4;

}  // namespace

std::unique_ptr<char[]> FakeDos::reserve(std::size_t size) {
  if (reservations++ == failing_reservation) return nullptr;
  return std::make_unique<char[]>(size);
}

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
  if (unopenable.count(std::string(name)) != 0) {
    error = EACCES;
    return kNoHandle;
  }
  std::string actual(name);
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
  ++open_handles;
  return device == Device::auxiliary ? kAuxiliaryHandle : kPrinterHandle;
}

std::string* FakeDos::file_of(Handle handle) {
  if (const auto it = open_.find(handle); it != open_.end()) return it->second.data;
  if (const auto it = standard_handle_files.find(handle); it != standard_handle_files.end()) {
    return find(it->second);
  }
  return nullptr;
}

bool FakeDos::is_same_file(Handle handle, std::string_view name) {
  const std::string* file = file_of(handle);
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

Transfer FakeDos::serve(std::string_view name, const std::string& from, std::size_t& position,
                        char* buffer, std::size_t size) {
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
  return serve(it->second.name, *it->second.data, it->second.position, buffer, size);
}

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
    output_writes.push_back(size);
    return take(kOutputName, standard_output, buffer, size);
  }
  if (handle == kStandardError) return take(kErrorName, standard_error, buffer, size);
  if (handle == kAuxiliaryHandle) return take("AUX", auxiliary_output, buffer, size);
  if (handle == kPrinterHandle) return take("PRN", printer_output, buffer, size);
  const auto it = open_.find(handle);
  if (it == open_.end() || !it->second.writing) return {0, EBADF, true};
  return take(it->second.name, *it->second.data, buffer, size);
}

int FakeDos::close(Handle handle) {
  if (open_directories_.erase(handle) != 0) {
    --open_handles;
    return 0;
  }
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
  return handle >= kStandardInput && handle <= kStandardError && terminal[handle];
}

Transfer FakeDos::read_keys(char* buffer, std::size_t size) {
  return serve(kInputName, standard_input, input_position_, buffer, size);
}

void FakeDos::echo_keys(const char* bytes, std::size_t size) {
  echoed.append(bytes, size);
}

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
  if (before_in_place_call) before_in_place_call(call, in_place_calls.size());
  in_place_calls.emplace_back(call);
  return static_cast<int>(in_place_calls.size()) - 1 == failing_in_place_call;
}

void FakeDos::change_in_place(const std::string& path, const std::string& bytes) {
  files[path] = bytes;
  Entry& entry = entries[path];
  ++entry.modified;
  ++entry.changed;
}

std::string FakeDos::path_in(Handle directory, std::string_view name) const {
  const auto it = open_directories_.find(directory);
  const std::string dir = it == open_directories_.end() ? std::string(".") : it->second;
  return dir == "." ? std::string(name) : dir + "/" + std::string(name);
}

std::uint64_t FakeDos::inode_of(const std::string& path) {
  auto [it, added] = inodes_.try_emplace(path, next_inode_);
  if (added) ++next_inode_;
  return it->second;
}

FileFacts FakeDos::facts_of_path(const std::string& path) {
  FileFacts facts;
  Entry entry;
  if (const auto it = entries.find(path); it != entries.end()) {
    entry = it->second;
  } else if (directories.count(path) != 0) {
    entry.kind = FileKind::directory;
  } else if (files.count(path) == 0) {
    facts.error = ENOENT;
    return facts;
  }
  facts.kind = entry.kind;
  facts.device = 1;
  facts.inode = inode_of(path);
  facts.links = entry.links;
  facts.mode = entry.mode;
  facts.owner = entry.owner;
  facts.group = entry.group;
  facts.modified_seconds = entry.modified;
  facts.changed_seconds = entry.changed;
  if (const auto it = files.find(path); it != files.end()) facts.size = it->second.size();
  return facts;
}

Handle FakeDos::open_directory(std::string_view path, int& error) {
  if (fails("open_directory")) return error = failing_in_place_error, kNoHandle;
  if (directories.count(std::string(path)) == 0) return error = ENOENT, kNoHandle;
  const Handle handle = next_handle_++;
  open_directories_[handle] = std::string(path);
  ++open_handles;
  return handle;
}

int FakeDos::lock_directory(Handle) {
  if (fails("lock_directory")) return failing_in_place_error;
  if (lock_error != 0) return lock_error;
  return directory_locked ? EWOULDBLOCK : 0;
}

FileFacts FakeDos::facts_at(Handle directory, std::string_view name) {
  if (fails("facts_at")) {
    FileFacts facts;
    facts.error = failing_in_place_error;
    return facts;
  }
  return facts_of_path(path_in(directory, name));
}

FileFacts FakeDos::facts_of(Handle file) {
  const auto it = open_.find(file);
  if (fails("facts_of") || it == open_.end()) {
    FileFacts facts;
    facts.error = failing_in_place_error;
    return facts;
  }
  return facts_of_path(it->second.name);
}

std::string FakeDos::resolve_link(std::string_view path, int& error) {
  if (fails("resolve_link")) return error = failing_in_place_error, std::string();
  const auto it = entries.find(std::string(path));
  if (it == entries.end() || it->second.kind != FileKind::symlink) return error = EINVAL, "";
  return it->second.link_target;
}

Handle FakeDos::open_at(Handle directory, std::string_view name, int& error) {
  if (fails("open_at")) return error = failing_in_place_error, kNoHandle;
  const std::string path = path_in(directory, name);
  if (unopenable.count(path) != 0) return error = EACCES, kNoHandle;
  const auto entry = entries.find(path);
  if (entry != entries.end() && entry->second.kind == FileKind::symlink) return error = ELOOP, -1;
  return open_file(path, Access::read, error);
}

int FakeDos::rewind(Handle file) {
  if (fails("rewind")) return failing_in_place_error;
  open_.at(file).position = 0;
  return 0;
}

Handle FakeDos::create_temporary(Handle directory, std::string_view, int& error) {
  if (fails("create_temporary")) return error = failing_in_place_error, kNoHandle;
  const std::string path =
      path_in(directory, kTemporaryPrefix + std::to_string(temporaries_made_++));
  Entry entry;
  entry.mode = 0600;
  entries[path] = entry;
  return open_file(path, Access::write, error);
}

int FakeDos::keep_owner(Handle file, const FileFacts& facts, bool& group_kept) {
  group_kept = true;
  if (fails("keep_owner")) return failing_in_place_error;
  Entry& entry = entries[open_.at(file).name];
  entry.group = facts.group;
  if (!may_set_owner) return EPERM;
  entry.owner = facts.owner;
  return 0;
}

int FakeDos::keep_mode(Handle file, const FileFacts& facts) {
  if (fails("keep_mode")) return failing_in_place_error;
  entries[open_.at(file).name].mode = facts.mode;
  return 0;
}

int FakeDos::keep_modification_time(Handle file, const FileFacts& facts) {
  if (fails("keep_modification_time")) return failing_in_place_error;
  entries[open_.at(file).name].modified = facts.modified_seconds;
  return 0;
}

int FakeDos::sync(Handle) {
  return fails("sync") ? failing_in_place_error : 0;
}

int FakeDos::link_backup(Handle directory, std::string_view name, std::string_view backup) {
  if (fails("link_backup")) return failing_in_place_error;
  const std::string from = path_in(directory, name);
  const std::string to = path_in(directory, backup);
  files[to] = files.at(from);
  if (const auto it = entries.find(from); it != entries.end()) entries[to] = it->second;
  inodes_[to] = inode_of(from);
  return 0;
}

int FakeDos::commit(Handle directory, Handle temporary, std::string_view name) {
  if (fails("commit")) return failing_in_place_error;
  OpenFile& open = open_.at(temporary);
  const std::string target = path_in(directory, name);
  files[target] = std::move(files.at(open.name));
  entries[target] = entries[open.name];
  inodes_[target] = next_inode_++;
  files.erase(open.name);
  entries.erase(open.name);
  open.name = target;
  open.data = &files[target];
  return 0;
}

void FakeDos::discard(Handle, Handle temporary) {
  in_place_calls.emplace_back("discard");
  const auto it = open_.find(temporary);
  if (it == open_.end()) return;
  files.erase(it->second.name);
  entries.erase(it->second.name);
  (void)close(temporary);
}

std::vector<std::string> FakeDos::temporary_files() const {
  std::vector<std::string> names;
  for (const auto& [name, data] : files) {
    const std::size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.starts_with(kTemporaryPrefix)) names.push_back(name);
  }
  return names;
}

}  // namespace text
