#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "input_source.h"
#include "output_directory.h"
#include "storage.h"

namespace dostools_web {

// The one directory of a conversion in the page: the files the user gave (read from their
// source when asked) and the outputs written beside them, all in memory. Nothing else shares it,
// so its lock is always free, a sync has nothing to do and no earlier run left anything to sweep;
// a file's attributes are the plain ones of a new file. It is the outputs' directory too, on the
// same handles.
class MemoryStorage final : public mergeloom::Storage, public dostools::OutputDirectory {
 public:
  void add_input(const std::string& name, InputSource source);
  // The files of the directory, by name: the bytes of those written by the run.
  struct Output {
    std::string name;
    const std::string* bytes;
  };
  std::vector<Output> written() const;
  // The outputs that could not be held in memory (a write refused with ENOMEM), by name.
  const std::vector<std::string>& too_large() const { return too_large_; }
  // Called with the offset and size of the input being read, at each read of one.
  void on_read(void (*progress)(const std::string& name, std::uint64_t done, std::uint64_t total)) {
    progress_ = progress;
  }

  int directory_exists(const std::string& dir) override;
  int list_directory(const std::string& dir, std::vector<std::string>& names) override;
  int open_for_reading(const std::string& path, int& handle) override;
  int open_for_update(const std::string& path, bool create, int& handle) override;
  int file_size(int handle, std::uint64_t& size) override;
  int read_at(int handle, std::uint64_t offset, void* data, std::size_t count,
              std::size_t& got) override;
  int write_counted_at(int handle, std::uint64_t offset, const void* data, std::size_t count,
                       std::size_t& written) override;
  int close(int handle) override;
  int abandon(int handle) override;
  int sync(int handle) override;
  int link_count(int handle, std::uint64_t& links) override;
  int truncate(int handle, std::uint64_t size) override;
  int create_new(const std::string& path, int& handle) override;
  int rename(const std::string& from, const std::string& to) override;
  int remove(const std::string& path) override;
  int path_kind(const std::string& path, mergeloom::EntryKind& kind) override;
  int file_state(int handle, dostools::FileState& state) override;

  // dostools::OutputDirectory (close and sync are the Storage's).
  int open_directory(const std::string& dir, int& handle) override;
  int lock_directory(int dir, int wait_milliseconds) override;
  int remove_leftovers(int dir) override;
  int facts_at(int dir, const std::string& name, dostools::EntryFacts& facts) override;
  int facts_of(int handle, dostools::EntryFacts& facts) override;
  int open_entry(int dir, const std::string& name, int& handle) override;
  int create_temporary(int dir, const std::string& output_name, int& handle,
                       std::string& name) override;
  int name_temporary(int dir, int handle, const std::string& output_name,
                     std::string& name) override;
  int copy_contents(int from, int to) override;
  int keep_owner(int handle, unsigned owner, unsigned group, dostools::OwnerKept& kept) override;
  int keep_mode(int handle, unsigned mode) override;
  int keep_modification_time(int handle, std::int64_t seconds, std::int64_t nanoseconds) override;
  unsigned new_file_mode() override;
  int link_entry(int dir, const std::string& from, const std::string& to) override;
  int rename_entry(int dir, const std::string& from, const std::string& to, bool replace) override;
  int remove_entry(int dir, const std::string& name) override;

 private:
  struct File {
    std::string name;         // as given, for the progress of a read
    std::uint64_t inode = 0;  // which file it is, for the facts of its names and handles
    bool from_input = false;  // its bytes are still those of `input`
    InputSource input;
    std::string bytes;  // once written to
    std::uint64_t size() const { return from_input ? input.size : bytes.size(); }
    // The input's bytes read into `bytes`, for a write to it; false when they cannot be held.
    bool take_in();
  };
  using FilePtr = std::shared_ptr<File>;
  struct Handle {
    FilePtr file;  // none: the directory
    bool writable = false;
  };

  // The name in the directory that a path names ("NAME" or "./NAME"); empty for any other path.
  static std::string entry_of(const std::string& path);
  static bool is_directory(const std::string& path);
  int new_handle(Handle handle);
  Handle* find(int handle);
  File* file_of(int handle);
  int open_file(const std::string& name, bool writable, int& handle);
  int refused(const File& file);
  FilePtr new_file(const std::string& name);
  std::uint64_t links_of(const FilePtr& file) const;
  int facts_of_file(const FilePtr& file, dostools::EntryFacts& facts) const;

  std::map<std::string, FilePtr> files_;
  std::map<int, Handle> handles_;
  int next_handle_ = 3;
  std::uint64_t temporaries_ = 0;
  std::uint64_t next_inode_ = 1;
  std::vector<std::string> too_large_;
  void (*progress_)(const std::string&, std::uint64_t, std::uint64_t) = nullptr;
};

}  // namespace dostools_web
