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

namespace dostools_web {

// The system under `text --in-place` in the page: one directory holding the files the user gave
// (read from their source when asked), standard output and standard error kept as text, and
// each converted file committed in memory in place of its input. No other run shares the
// directory, so its lock is always free, a sync has nothing to do and a file's owner, group and
// mode are kept as they are.
class MemoryDos final : public text::Dos {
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

  text::Handle open_directory(std::string_view path, int& error) override;
  int lock_directory(text::Handle directory) override;
  text::FileFacts facts_at(text::Handle directory, std::string_view name) override;
  text::FileFacts facts_of(text::Handle file) override;
  text::Handle open_at(text::Handle directory, std::string_view name, int& error) override;
  int rewind(text::Handle file) override;
  text::Handle create_temporary(text::Handle directory, std::string_view name, int& error) override;
  int keep_owner(text::Handle file, const text::FileFacts& facts, bool& group_kept) override;
  int keep_mode(text::Handle file, const text::FileFacts& facts) override;
  int keep_modification_time(text::Handle file, const text::FileFacts& facts) override;
  int sync(text::Handle handle) override;
  int commit(text::Handle directory, text::Handle temporary, std::string_view name) override;
  void discard(text::Handle directory, text::Handle temporary) override;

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
  text::FileFacts facts(const File& file) const;
  text::Handle new_handle(Open open);

  std::map<std::string, FilePtr> files_;
  std::map<text::Handle, Open> open_;
  text::Handle next_handle_ = 3;
  std::uint64_t next_inode_ = 1;
  std::string standard_output_;
  std::string standard_error_;
  std::string transcript_;
  void (*progress_)(const std::string&, std::uint64_t, std::uint64_t) = nullptr;
};

}  // namespace dostools_web
