#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "memory_directory.h"
#include "storage.h"

namespace dostools_web {

// The directory of a conversion in the page, as mergeloom's calls by path see it: the files the
// user gave and the outputs written beside them (written() gives their bytes), on the handles of
// the in-memory directory that is also the batch outputs' directory.
class MemoryStorage final : public mergeloom::Storage, public MemoryDirectory {
 public:
  MemoryStorage() : MemoryDirectory(mergeloom::kTemporaryNames) {}

  int directory_exists(const std::string& dir) override;
  int list_directory(const std::string& dir, std::vector<std::string>& names) override;
  int open_for_reading(const std::string& path, int& handle) override;
  int open_for_update(const std::string& path, bool create, int& handle) override;
  int file_size(int handle, std::uint64_t& size) override;
  int read_at(int handle, std::uint64_t offset, void* data, std::size_t count,
              std::size_t& got) override;
  int write_counted_at(int handle, std::uint64_t offset, const void* data, std::size_t count,
                       std::size_t& written) override;
  int close(int handle) override { return MemoryDirectory::close(handle); }
  int abandon(int handle) override;
  int sync(int handle) override { return MemoryDirectory::sync(handle); }
  int link_count(int handle, std::uint64_t& links) override;
  int truncate(int handle, std::uint64_t size) override;
  int create_new(const std::string& path, int& handle) override;
  int rename(const std::string& from, const std::string& to) override;
  int remove(const std::string& path) override;
  int path_kind(const std::string& path, mergeloom::EntryKind& kind) override;
  int file_state(int handle, dostools::FileState& state) override;

 private:
  // The file open for writing under the handle, or none.
  File* writable_file(int handle);
};

}  // namespace dostools_web
