#pragma once

// An in-memory system for the benchmarks of text's whole run: one input held in memory, read by
// the input file and by standard input alike, and outputs that are only counted, so that a
// benchmark measures the program's own work and no disk or pipe.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "dos.h"

namespace bench {

class MemoryDos final : public text::Dos {
 public:
  static constexpr text::Handle kInputFile = 3;
  static constexpr text::Handle kOutputFile = 4;
  static constexpr int kVersion = 5;

  explicit MemoryDos(const std::string& input) : input_(input) {}

  // Starts the next run over the same input.
  void rewind() {
    position_ = 0;
    written_ = 0;
  }
  std::size_t written() const { return written_; }

  int version() override { return kVersion; }
  std::unique_ptr<char[]> reserve(std::size_t size) override {
    return std::make_unique<char[]>(size);
  }
  text::Handle open_file(std::string_view, text::Access access, int&) override {
    return access == text::Access::read ? kInputFile : kOutputFile;
  }
  text::Handle open_device(text::Device, text::Access, int& error) override {
    error = 1;
    return text::kNoHandle;
  }
  bool is_same_file(text::Handle, std::string_view) override { return false; }
  bool are_same_file(text::Handle, text::Handle) override { return false; }
  text::Transfer read(text::Handle handle, char* buffer, std::size_t size) override {
    if (handle != kInputFile && handle != text::kStandardInput) return {};
    const std::size_t n = std::min(size, input_.size() - position_);
    std::memcpy(buffer, input_.data() + position_, n);
    position_ += n;
    return {n, 0, false};
  }
  text::Transfer write(text::Handle, const char*, std::size_t size) override {
    written_ += size;
    return {size, 0, false};
  }
  int close(text::Handle) override { return 0; }
  bool is_terminal(text::Handle) override { return false; }
  text::Transfer read_keys(char*, std::size_t) override { return {}; }
  void echo_keys(const char*, std::size_t) override {}
  std::string describe(int) override { return "failure"; }

 private:
  const std::string& input_;
  std::size_t position_ = 0;
  std::size_t written_ = 0;
};

}  // namespace bench
