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
    default:
      return "error " + std::to_string(error);
  }
}

}  // namespace text
