#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos.h"
#include "input_source.h"
#include "output_directory.h"

namespace dostools_web {

// The system under `text --in-place` in the page: one directory holding the files the user gave
// (read from their source when asked), standard output and standard error kept as text, and
// each converted file committed in memory in place of its input. No other run shares the
// directory, so its lock is always free, a sync has nothing to do, no earlier run left anything
// to sweep and a file's owner, group and mode are kept as they are. It is the output directory
// of the files converted in place, on its own handles.
class MemoryDos final : public text::Dos, public dostools::OutputDirectory {
 public:
  void add_input(const std::string& name, InputSource source);
  // The files committed by the run, by name, with their new bytes.
  struct Output {
    std::string name;
    const std::string* bytes;
  };
  std::vector<Output> committed() const;
  const std::string& standard_output() const { return standard_output_; }
  const std::string& standard_error() const { return standard_error_; }
  // Both, in the order written.
  const std::string& transcript() const { return transcript_; }
  // Called with the bytes read of an input so far, at each read of one.
  void on_read(void (*progress)(const std::string& name, std::uint64_t done, std::uint64_t total)) {
    progress_ = progress;
  }

  int version() override;
  std::unique_ptr<char[]> reserve(std::size_t size) override;
  text::Handle open_file(std::string_view name, text::Access access, int& error) override;
  text::Handle open_device(text::Device device, text::Access access, int& error) override;
  bool is_same_file(text::Handle handle, std::string_view name) override;
  bool are_same_file(text::Handle first, text::Handle second) override;
  text::Transfer read(text::Handle handle, char* buffer, std::size_t size) override;
  text::Transfer write(text::Handle handle, const char* buffer, std::size_t size) override;
  int close(text::Handle handle) override;
  bool is_terminal(text::Handle handle) override;
  text::Transfer read_keys(char* buffer, std::size_t size) override;
  void echo_keys(const char* bytes, std::size_t size) override;
  std::string describe(int error) override;

  dostools::OutputDirectory* output_directory() override { return this; }
  int rewind(text::Handle file) override;

  // dostools::OutputDirectory (close is the Dos's).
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

 private:
  struct File {
    std::string name;
    std::uint64_t inode = 0;
    bool from_input = false;  // its bytes are still those of `input`
    InputSource input;
    std::string bytes;
    bool committed = false;
    std::uint64_t size() const { return from_input ? input.size : bytes.size(); }
  };
  using FilePtr = std::shared_ptr<File>;
  struct Open {
    FilePtr file;  // none: the directory
    std::uint64_t position = 0;
  };
  Open* find(text::Handle handle);
  void facts(const File& file, dostools::EntryFacts& facts) const;
  text::Handle new_handle(Open open);

  std::map<std::string, FilePtr> files_;
  std::map<text::Handle, Open> open_;
  text::Handle next_handle_ = 3;
  std::uint64_t next_inode_ = 1;
  std::uint64_t temporaries_ = 0;
  std::string standard_output_;
  std::string standard_error_;
  std::string transcript_;
  void (*progress_)(const std::string&, std::uint64_t, std::uint64_t) = nullptr;
};

}  // namespace dostools_web
