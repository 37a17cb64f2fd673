/*
 * Answers storage calls by path and by handle from the in-memory directory, returning 0 or an
 * errno value. A path is first reduced to an entry name, and an empty name stands for the
 * directory itself or a path that is no entry of it. Calls by handle share the directory's table,
 * and those that change bytes also need the handle to be writable.
 */
#include "memory_storage.h"

#include <cerrno>

namespace dostools_web {

using dostools::EntryKind;

// Null for an unknown handle, a read-only one and the directory, whose entry holds no file;
// callers turn each into EBADF. The pointer is borrowed from the table's shared one.
MemoryStorage::File* MemoryStorage::writable_file(int handle) {
  Open* open = find(handle);
  return open == nullptr || !open->writable ? nullptr : open->file.get();
}

int MemoryStorage::directory_exists(const std::string& dir) {
  return directory_at(dir);
}

int MemoryStorage::list_directory(const std::string& dir, std::vector<std::string>& names) {
  if (int error = directory_at(dir)) return error;
  names = entry_names();
  return 0;
}

int MemoryStorage::open_for_reading(const std::string& path, int& handle) {
  // Tested first, because the directory's entry name is as empty as that of a foreign path.
  if (is_directory(path)) return EISDIR;
  return open_named(entry_of(path), false, handle);
}

int MemoryStorage::open_for_update(const std::string& path, bool create, int& handle) {
  const std::string name = entry_of(path);
  if (name.empty()) return is_directory(path) ? EISDIR : ENOENT;
  // An existing file keeps its bytes here, as add_entry makes one only where the name is free.
  if (create) add_entry(name);
  return open_named(name, true, handle);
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
  return read_file(*file, offset, data, count, got);
}

int MemoryStorage::write_counted_at(int handle, std::uint64_t offset, const void* data,
                                    std::size_t count, std::size_t& written) {
  // Cleared before the first return, so a failure reports no bytes; write_file takes the whole
  // count or fails, which leaves either 0 or `count`.
  written = 0;
  File* file = writable_file(handle);
  if (file == nullptr) return EBADF;
  if (int error = write_file(*file, offset, data, count)) return error;
  written = count;
  return 0;
}

// The page's batch never opens a file for update, so there is nothing of its own to remove.
int MemoryStorage::abandon(int handle) {
  return close(handle);
}

int MemoryStorage::link_count(int handle, std::uint64_t& links) {
  // Looked up as an Open because links_of needs the shared pointer.
  Open* open = find(handle);
  if (open == nullptr || open->file == nullptr) return EBADF;
  links = links_of(open->file);
  return 0;
}

int MemoryStorage::truncate(int handle, std::uint64_t size) {
  File* file = writable_file(handle);
  if (file == nullptr) return EBADF;
  return resize_file(*file, size);
}

int MemoryStorage::create_new(const std::string& path, int& handle) {
  const std::string name = entry_of(path);
  if (name.empty()) return is_directory(path) ? EEXIST : ENOENT;
  // Must come before open_for_update, which would open the existing file without complaint. So
  // "./a" fails with EEXIST once "a" is there.
  if (has_entry(name)) return EEXIST;
  return open_for_update(path, true, handle);
}

int MemoryStorage::rename(const std::string& from, const std::string& to) {
  const std::string from_name = entry_of(from);
  const std::string to_name = entry_of(to);
  if (from_name.empty() || to_name.empty()) return ENOENT;
  return rename_file(from_name, to_name, true);
}

int MemoryStorage::remove(const std::string& path) {
  return remove_file(entry_of(path));
}

int MemoryStorage::path_kind(const std::string& path, EntryKind& kind) {
  if (is_directory(path)) {
    kind = EntryKind::kDirectory;
  } else {
    // A missing entry is an answer, not an error, so the result is still 0.
    kind = has_entry(entry_of(path)) ? EntryKind::kRegular : EntryKind::kMissing;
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

}  // namespace dostools_web
