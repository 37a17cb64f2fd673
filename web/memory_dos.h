#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "dos.h"
#include "memory_directory.h"

namespace dostools_web {

// The system under `text --in-place` in the page: the in-memory directory of the files the user
// gave, each converted file committed in place of its input (committed() gives their bytes), and
// standard output and standard error kept as text. Its files are read and written on the
// directory's handles. The page keeps no second name of a file, so a backup is refused.
class MemoryDos final : public text::Dos, public MemoryDirectory {
 public:
  MemoryDos();

  const std::string& standard_output() const { return standard_output_; }
  const std::string& standard_error() const { return standard_error_; }
  // Both, in the order written.
  const std::string& transcript() const { return transcript_; }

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

  int link_entry(int dir, const std::string& from, const std::string& to) override;

 private:
  text::Transfer write_stream(std::string& stream, const char* buffer, std::size_t size);

  std::string standard_output_;
  std::string standard_error_;
  std::string transcript_;
};

}  // namespace dostools_web
