// The real program with a standard output that cannot take what it writes there: a full disk, a
// pipe that nobody reads any more, a descriptor closed before the program began.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "child_program.h"
#include "exit_status.h"

namespace mergeloom {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

enum class Stdout {
  kFull,        // /dev/full: every write fails with ENOSPC
  kReaderGone,  // a pipe whose reading end is closed
  kClosed,      // no descriptor 1 at all
};

struct Ended {
  int status = -1;  // the exit status, or 128 + the signal that ended the program
  std::string err;
};

// Runs the program in `directory` with standard output as `kind`, standard input empty and
// SIGPIPE at its default action (as a shell starts it); its standard error is read whole.
Ended run_with_stdout(const std::vector<std::string>& arguments, Stdout kind,
                      const fs::path& directory) {
  ::signal(SIGPIPE, SIG_IGN);
  int err[2], gone[2];
  if (::pipe(err) != 0 || ::pipe(gone) != 0) return {};
  ::close(gone[0]);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    const int none = ::open("/dev/null", O_RDONLY);
    const int full = ::open("/dev/full", O_WRONLY);
    if (none < 0 || full < 0 || ::chdir(directory.c_str()) != 0) ::_exit(126);
    ::dup2(none, STDIN_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    if (kind == Stdout::kFull) ::dup2(full, STDOUT_FILENO);
    if (kind == Stdout::kReaderGone) ::dup2(gone[1], STDOUT_FILENO);
    if (kind == Stdout::kClosed) ::close(STDOUT_FILENO);
    for (int fd : {none, full, err[0], err[1], gone[1]}) ::close(fd);
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(err[1]);
  ::close(gone[1]);
  Ended ended;
  char block[4096];
  for (ssize_t n; (n = ::read(err[0], block, sizeof block)) > 0;) {
    ended.err.append(block, static_cast<std::size_t>(n));
  }
  ::close(err[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return ended;
  if (WIFEXITED(status)) ended.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ended.status = 128 + WTERMSIG(status);
  return ended;
}

// The sample database and the big one in a directory, an output directory `out` beside them.
struct Scene {
  TempDir here;
  fs::path out = here / "out";
  Scene() {
    copy_sample(here.path());
    write_big_database(here.path());
    fs::create_directory(out);
  }
  Ended run(std::vector<std::string> arguments, Stdout kind) const {
    arguments.insert(arguments.begin(), MERGELOOM_BINARY);
    return run_with_stdout(arguments, kind, here.path());
  }
};

const std::string kNoSpace = "mergeloom: standard output: No space left on device\n";
const std::string kClosed = "mergeloom: standard output: Bad file descriptor\n";

struct WriteCase {
  const char* what;
  std::vector<std::string> arguments;
  Stdout kind;
  int status;
  std::string err;
  bool converts;  // out/SAMPLE.WP is written all the same
};
void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.what;
}

class FailedWrites : public testing::TestWithParam<WriteCase> {};

// Each write to standard output is checked, the last one and the close included: a failure is
// one line with its cause and fails the run; what does not depend on standard output is done.
TEST_P(FailedWrites, AreOneLineWithTheCause) {
  const WriteCase& c = GetParam();
  if (c.kind == Stdout::kFull && !fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const Scene scene;
  const Ended ended = scene.run(c.arguments, c.kind);
  EXPECT_EQ(ended.status, c.status);
  EXPECT_EQ(ended.err, c.err);
  EXPECT_EQ(fs::exists(scene.out / "SAMPLE.WP"), c.converts);
}

const std::vector<std::string> kBatchIntoOut = {"--batch", "--output-dir", "out", "SAMPLE"};

INSTANTIATE_TEST_SUITE_P(
    StandardOutput, FailedWrites,
    testing::Values(
        WriteCase{"help", {"--help"}, Stdout::kFull, kExitFailed, kNoSpace, false},
        WriteCase{"version", {"--version"}, Stdout::kFull, kExitFailed, kNoSpace, false},
        WriteCase{"info", {"--info", "SAMPLE"}, Stdout::kFull, kExitFailed, kNoSpace, false},
        WriteCase{"info as JSON",
                  {"--info", "--json", "SAMPLE"},
                  Stdout::kFull,
                  kExitFailed,
                  kNoSpace,
                  false},
        WriteCase{"batch summary alone",
                  {"--batch", "NOSUCH"},
                  Stdout::kFull,
                  kExitFailed,
                  "mergeloom: NOSUCH.HDR: No such file or directory (error 53)\n" + kNoSpace,
                  false},
        WriteCase{"the output of --stdout",
                  {"--batch", "--quiet", "--stdout", "SAMPLE"},
                  Stdout::kFull,
                  kExitFailed,
                  kNoSpace,
                  false},
        WriteCase{"--stdout closed",
                  {"--batch", "--quiet", "--stdout", "SAMPLE"},
                  Stdout::kClosed,
                  kExitFailed,
                  kClosed,
                  false},
        WriteCase{"help closed", {"--help"}, Stdout::kClosed, kExitFailed, kClosed, false},
        WriteCase{"batch report closed", kBatchIntoOut, Stdout::kClosed, kExitFailed, kClosed,
                  true},
        WriteCase{"nothing written, nothing failed",
                  {"--batch", "--quiet", "--output-dir", "out", "SAMPLE"},
                  Stdout::kClosed,
                  kExitCompleted,
                  "",
                  true}),
    [](const auto& info) {
      std::string name;
      for (const char c : std::string(info.param.what)) name += std::isalnum(c) ? c : '_';
      return name;
    });

// An output of several windows through standard output: the bytes of the file that batch writes,
// in their order, whether gathered or handed straight on.
TEST(StandardOutput, CarriesALargeOutputWhole) {
  const Scene scene;
  const std::string data = read_file(scene.here / "BIG.DTA");
  write_file(scene.here / "HUGE.HDR", read_file(scene.here / "BIG.HDR"));
  std::string many;
  for (int i = 0; i < 10; ++i) many += data;
  write_file(scene.here / "HUGE.DTA", many);
  for (const char* format : {"wp", "csv"}) {
    const Finished piped = run_program(
        {MERGELOOM_BINARY, "--batch", "--quiet", "--stdout", "--format", format, "HUGE"}, "",
        scene.here.path());
    const Finished filed = run_program(
        {MERGELOOM_BINARY, "--batch", "--quiet", "--output-dir", "out", "--format", format, "HUGE"},
        "", scene.here.path());
    ASSERT_EQ(piped.status, kExitCompleted) << piped.err;
    ASSERT_EQ(filed.status, kExitCompleted) << filed.err;
    const std::string file =
        read_file(scene.out / (format == std::string("wp") ? "HUGE.WP" : "HUGE.csv"));
    EXPECT_GT(file.size(), 256u * 1024u);
    EXPECT_TRUE(piped.out == file)
        << format << ": " << piped.out.size() << " bytes, not " << file.size();
  }
}

// The output itself into a pipe that nobody reads: the program ends at once and says nothing,
// as the default action of SIGPIPE ends any filter.
TEST(ClosedPipe, EndsAStdoutRunAsSigpipeDoes) {
  const Scene scene;
  const Ended ended =
      scene.run({"--batch", "--stdout", "--format", "csv", "BIG"}, Stdout::kReaderGone);
  EXPECT_EQ(ended.status, 128 + SIGPIPE);
  EXPECT_EQ(ended.err, "");
}

// Only the report into a pipe that nobody reads: every database is converted all the same, the
// report goes, one line says so, and the run fails.
TEST(ClosedPipe, DropsTheReportButConvertsEveryDatabase) {
  const Scene scene;
  const Ended ended =
      scene.run({"--batch", "--output-dir", "out", "SAMPLE", "BIG"}, Stdout::kReaderGone);
  EXPECT_EQ(ended.status, kExitFailed);
  EXPECT_EQ(ended.err, "mergeloom: standard output: Broken pipe\n");
  EXPECT_EQ(read_file(scene.out / "SAMPLE.WP"), read_file(kExamples / "expected" / "SAMPLE.WP"));
  EXPECT_TRUE(fs::exists(scene.out / "BIG.WP"));
}

}  // namespace
}  // namespace mergeloom
