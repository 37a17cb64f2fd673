#pragma once

// For the system tests: runs the real program with pipes on its standard streams, reads its
// screen printouts as they come, and cleans up after itself. Not part of the program.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"
#include "unprivileged_user.h"

namespace mergeloom::testing_support {

inline constexpr int kDefaultTimeoutMs = 20000;

// The complete printouts in a program's output, each without its form-feed line: the 25 rows,
// each followed by '\n'.
inline std::vector<std::string> split_printouts(const std::string& output) {
  constexpr std::string_view kStart = "\f\n";
  constexpr int kRows = 25;
  std::vector<std::string> printouts;
  std::size_t at = output.find(kStart);
  while (at != std::string::npos) {
    const std::size_t body = at + kStart.size();
    std::size_t end = body;
    int rows = 0;
    while (rows < kRows && end < output.size()) {
      end = output.find('\n', end);
      if (end == std::string::npos) break;
      ++end;
      ++rows;
    }
    if (rows < kRows) break;
    printouts.push_back(output.substr(body, end - body));
    at = output.compare(end, kStart.size(), kStart) == 0 ? end : std::string::npos;
  }
  return printouts;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A database whose merge file is some 55 KB: NAME 30, CITY 20, NOTE 40, 1200 records.
inline void write_big_database(const std::filesystem::path& to) {
  write_file(to / "BIG.HDR", "NAME\r\n30\r\nCITY\r\n20\r\nNOTE\r\n40\r\n\x1a");
  std::string data;
  char field[64];
  for (int r = 1; r <= 1200; ++r) {
    std::snprintf(field, sizeof field, "%-30s", ("Person " + std::to_string(r)).c_str());
    data += field;
    std::snprintf(field, sizeof field, "%-20s", r % 3 ? "Springfield" : "");
    data += field;
    std::snprintf(field, sizeof field, "%-40s", ("note " + std::string(r % 30, 'x')).c_str());
    data += field;
    data += '\n';
  }
  write_file(to / "BIG.DTA", data);
}

// The sample database and its expected merge file, in the source tree.
inline const std::filesystem::path kExamples = std::filesystem::path(SOURCE_DIR) / "examples";

// Copies the sample database (SAMPLE.HDR and SAMPLE.DTA) into `to`.
inline void copy_sample(const std::filesystem::path& to) {
  std::filesystem::copy_file(kExamples / "SAMPLE.HDR", to / "SAMPLE.HDR");
  std::filesystem::copy_file(kExamples / "SAMPLE.DTA", to / "SAMPLE.DTA");
}

// A fresh directory under the system's temporary directory, removed with all it holds.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mergeloom_XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The program runs in `directory` when one is given, and as the user `run_as` when one is given
// (the program is opened before the user changes, so that it runs wherever the build lies, in a
// private directory too).
class ChildProgram {
 public:
  ChildProgram(const std::vector<std::string>& arguments,
               const std::filesystem::path& directory = {},
               const std::optional<test_support::UserIds>& run_as = std::nullopt) {
    ::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::signal(SIGPIPE, SIG_DFL);  // as a shell would start it
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(err[1], STDERR_FILENO);
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
      if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(126);
      std::vector<char*> argv;
      for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      if (run_as) {
        const int program = ::open(argv[0], O_RDONLY | O_CLOEXEC);
        if (program < 0 || ::setgroups(0, nullptr) != 0 || ::setgid(run_as->gid) != 0 ||
            ::setuid(run_as->uid) != 0) {
          ::_exit(126);
        }
        ::fexecve(program, argv.data(), environ);
      } else {
        ::execv(argv[0], argv.data());
      }
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    input_ = in[1];
    output_ = out[0];
    error_ = err[0];
  }
  ~ChildProgram() {
    close_input();
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    close_once(output_);
    close_once(error_);
  }
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  bool started() const { return pid_ > 0; }
  // Sends the program a signal, as another process would.
  void signal(int signal_number) const {
    if (pid_ > 0 && !exited_) ::kill(pid_, signal_number);
  }

  void send(std::string_view bytes) {
    while (!bytes.empty() && input_ >= 0) {
      const ssize_t n = ::write(input_, bytes.data(), bytes.size());
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // Stops reading the program's standard output: its further writes there fail.
  void close_output() { close_once(output_); }
  void close_input() { close_once(input_); }

  // Reads until a printout that holds `text` has come after the ones already waited for; that
  // printout is then the last one seen. False when the program ends or the time runs out first.
  bool wait_for_printout(std::string_view text, int timeout_ms = kDefaultTimeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const auto printouts = split_printouts(out);
      for (; seen_ < printouts.size(); ++seen_) {
        if (printouts[seen_].find(text) != std::string::npos) {
          last_ = printouts[seen_++];
          return true;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !pump(static_cast<int>(left.count()))) return false;
    }
  }
  const std::string& last_printout() const { return last_; }

  // Closes the input, reads everything to the end and waits for the program: its exit status,
  // or 128 + the signal that ended it, or -1 when it did not end in time.
  int finish(int timeout_ms = kDefaultTimeoutMs) {
    close_input();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (output_ >= 0 || error_ >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return -1;
      pump(static_cast<int>(left.count()));
    }
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return -1;
    exited_ = true;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  }

  std::string out;
  std::string err;

 private:
  // Reads what is there on standard output and standard error; false when both have ended.
  bool pump(int timeout_ms) {
    pollfd fds[2] = {{output_, POLLIN, 0}, {error_, POLLIN, 0}};
    if (output_ < 0 && error_ < 0) return false;
    if (::poll(fds, 2, timeout_ms) <= 0) return output_ >= 0 || error_ >= 0;
    read_from(fds[0], output_, out);
    read_from(fds[1], error_, err);
    return output_ >= 0 || error_ >= 0;
  }
  static void read_from(const pollfd& p, int& fd, std::string& into) {
    if (fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) return;
    char block[65536];
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n > 0) {
      into.append(block, static_cast<std::size_t>(n));
    } else {
      close_once(fd);
    }
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int error_ = -1;
  bool exited_ = false;
  std::size_t seen_ = 0;
  std::string last_;
};

// Runs the program with `input` as its whole standard input.
struct Finished {
  int status;
  std::string out;
  std::string err;
};

inline Finished run_program(const std::vector<std::string>& arguments, std::string_view input,
                            const std::filesystem::path& directory = {},
                            const std::optional<test_support::UserIds>& run_as = std::nullopt) {
  ChildProgram program(arguments, directory, run_as);
  program.send(input);
  const int status = program.finish();
  return {status, program.out, program.err};
}

}  // namespace mergeloom::testing_support
