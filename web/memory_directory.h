#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "input_source.h"
#include "output_directory.h"
#include "output_names.h"

namespace dostools_web {

// The one directory of a run in the page: the files the user gave (read from their source a
// window at a time, when asked) and the outputs written beside them, all in memory, on one table
// of handles. Nothing else shares it, so its lock is always free, a sync has nothing to do and no
// earlier run left anything to sweep; every file has the owner, group and mode of a new file, and
// no times. An output that the page cannot hold fails its write as a full disk would (ENOMEM) and
// is remembered by name. Each program's system adds its own file calls on the same handles.
class MemoryDirectory : public dostools::OutputDirectory {
 public:
  // `temporaries`: the names the program gives its temporary files.
  explicit MemoryDirectory(dostools::TemporaryNames temporaries) : temporaries_(temporaries) {}

  void add_input(const std::string& name, InputSource source);
  // The files of the directory, by name, with their bytes.
  struct Output {
    std::string name;
    const std::string* bytes;
  };
  // Those whose bytes the run wrote.
  std::vector<Output> written() const;
  // Those that a commit put in place of the file at their name.
  std::vector<Output> committed() const;
  // The outputs that could not be held in memory (a write refused with ENOMEM), by name.
  const std::vector<std::string>& too_large() const { return too_large_; }
  // Called with the name, the bytes read so far and the size of the input being read, at each
  // read of one.
  void on_read(void (*progress)(const std::string& name, std::uint64_t done, std::uint64_t total)) {
    progress_ = progress;
  }

  int open_directory(const std::string& path, int& dir) override;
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
  int sync(int handle) override;
  int close(int handle) override;

 protected:
  struct File {
    std::string name;         // its output's or its input's, for the progress and a refusal
    std::uint64_t inode = 0;  // which file it is, for the facts of its names and handles
    bool from_input = false;  // its bytes are still those of `input`
    InputSource input;
    std::string bytes;  // once written to
    bool committed = false;
    std::uint64_t size() const { return from_input ? input.size : bytes.size(); }
    // The input's bytes read into `bytes`, for a write to it; false when they cannot be held.
    bool take_in();
  };
  using FilePtr = std::shared_ptr<File>;
  struct Open {
    FilePtr file;  // none: the directory
    bool writable = false;
    std::uint64_t position = 0;  // of a program that reads a file from start to end
  };

  // Whether the path names the directory itself ("." or "./").
  static bool is_directory(const std::string& path);
  // The name in the directory that a path names ("NAME" or "./NAME"); empty for any other path.
  static std::string entry_of(const std::string& path);
  // 0 for the directory itself, else ENOTDIR where a file stands at the path or ENOENT.
  int directory_at(const std::string& path) const;
  int new_handle(Open open);
  Open* find(int handle);
  File* file_of(int handle);
  bool has_entry(const std::string& name) const { return files_.count(name) != 0; }
  std::vector<std::string> entry_names() const;
  // A new empty file at the name, unless a file is there.
  void add_entry(const std::string& name);
  int open_named(const std::string& name, bool writable, int& handle);
  // Up to `count` bytes at `offset` (fewer only at the end); EIO when its input could not be
  // read, with `got` telling how many arrived.
  int read_file(File& file, std::uint64_t offset, void* data, std::size_t count, std::size_t& got);
  // All `count` bytes at `offset`, or ENOMEM when the page cannot hold them.
  int write_file(File& file, std::uint64_t offset, const void* data, std::size_t count);
  int resize_file(File& file, std::uint64_t size);
  // Gives the entry `from` the name `to`: in place of any entry named `to` with `replace`, else
  // EEXIST when one is there.
  int rename_file(const std::string& from, const std::string& to, bool replace);
  int remove_file(const std::string& name);
  std::uint64_t links_of(const FilePtr& file) const;

 private:
  FilePtr new_file(const std::string& name);
  int refused(const File& file);
  void facts_of_file(const FilePtr& file, dostools::EntryFacts& facts) const;

  dostools::TemporaryNames temporaries_;
  std::map<std::string, FilePtr> files_;
  std::map<int, Open> handles_;
  int next_handle_ = 3;  // after the standard handles
  std::uint64_t temporaries_made_ = 0;
  std::uint64_t next_inode_ = 1;
  std::vector<std::string> too_large_;
  void (*progress_)(const std::string&, std::uint64_t, std::uint64_t) = nullptr;
};

}  // namespace dostools_web
