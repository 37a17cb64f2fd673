#pragma once

// For the system tests of text: a directory of the test's own, files written into it and read
// back, and shell commands run in it. Not part of the program.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace text_tests {

struct Result {
  int status = -1;  // the exit status, -1 when the command did not exit
  std::string out;
};

// Runs a shell command; what it writes to standard output is taken.
inline Result run_shell(const std::string& command) {
  Result result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) result.out.append(chunk, got);
  const int raw = ::pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

// A fixture whose test has a directory of its own under the temporary directory, named after the
// prefix, the process and `name_of_test()`, made empty before the test and removed after it.
template <class Base = ::testing::Test>
class InScratchDirectory : public Base {
 protected:
  explicit InScratchDirectory(std::string prefix) : prefix_(std::move(prefix)) {}

  // The test's name by default; a parameterised fixture may name its parameter instead.
  virtual std::string name_of_test() const {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           (prefix_ + "_" + std::to_string(::getpid()) + "_" + name_of_test());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  // A file of the directory by its name, or any file by its whole path.
  std::string read(const std::filesystem::path& path) {
    std::ifstream in(dir_ / path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path dir_;

 private:
  std::string prefix_;
};

}  // namespace text_tests
