/*
 * Serves the text program's file calls from memory: file handles resolve through the directory's
 * table, while the two standard output handles lead to strings. Opening by name or device is
 * answered with ENOENT, so the handles it reads come from the directory's own calls, on the same
 * object.
 */
#include "memory_dos.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "in_place.h"

namespace dostools_web {

using text::Handle;
using text::kNoHandle;
using text::Transfer;

namespace {

constexpr int kVersion = 5;

}  // namespace

MemoryDos::MemoryDos() : MemoryDirectory(text::kTemporaryNames) {}

int MemoryDos::version() {
  return kVersion;
}

// Null when the memory is not there, instead of an exception; the bytes start uninitialised.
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
  std::size_t got = 0;
  const int error = read_file(*open->file, open->position, buffer, size, got);
  // The position moves by what arrived even when the read fails. The end is a success with a count
  // of zero: ten bytes through a buffer of four give 4, 4, 2, then 0.
  open->position += got;
  if (error != 0) return {got, error, true};
  return {got, 0, false};
}

Transfer MemoryDos::write(Handle handle, const char* buffer, std::size_t size) {
  // Tested before the lookup, since the table numbers its own handles from 3.
  if (handle == text::kStandardOutput) return write_stream(standard_output_, buffer, size);
  if (handle == text::kStandardError) return write_stream(standard_error_, buffer, size);
  Open* open = find(handle);
  if (open == nullptr || open->file == nullptr || !open->writable) return {0, EBADF, true};
  // A file is written from its start to its end, each write after the last.
  File& file = *open->file;
  if (const int error = write_file(file, file.size(), buffer, size); error != 0) {
    return {0, error, true};
  }
  return {size, 0, false};
}

Transfer MemoryDos::write_stream(std::string& stream, const char* buffer, std::size_t size) {
  try {
    stream.append(buffer, size);
    // Kept twice, so the order across both streams survives: "a" to output, "b" to error, "c" to
    // output leave "ac", "b" and "abc".
    transcript_.append(buffer, size);
  } catch (const std::bad_alloc&) {
    return {0, ENOMEM, true};
  }
  return {size, 0, false};
}

int MemoryDos::close(Handle handle) {
  if (handle == text::kStandardOutput || handle == text::kStandardError) return 0;
  return MemoryDirectory::close(handle);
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
  // Only reads use the position, so later writes still append.
  open->position = 0;
  return 0;
}

// The page keeps no second name of a file: a backup is refused, and the file is left as it was.
int MemoryDos::link_entry(int, const std::string&, const std::string&) {
  return text::kNotOffered;
}

}  // namespace dostools_web
