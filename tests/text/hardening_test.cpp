// Bad input from outside, through the real program: several megabytes of binary garbage, empty
// files, files and standard streams that are directories, cannot be read or written, or are
// closed, and names with odd bytes. Every run ends in time with status 0 or with a message and
// status 1, and what it writes is what the same run on the in-memory system writes.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "exit_status.h"
#include "fake_dos.h"
#include "program.h"
#include "unprivileged_user.h"

namespace text {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMegabyte = 1024 * 1024;
// The limit holds for one call of run, which counts its deadline from just after the fork, not for
// a whole test.
constexpr auto kTimeLimit = std::chrono::seconds(20);

// Found once, before the tests start, so that put and child use the same ids and the child has
// nothing to look up after the fork.
const test_support::UserIds kUnprivileged = test_support::unprivileged_user();

// The standard fixes the sequence of mt19937, so a seed gives the same bytes on every platform and
// a failure can be repeated. Each byte is the low eight bits of one draw, so line ends, zeros and
// the end-of-file mark 0x1a can all turn up.
std::string garbage(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xff);
  return out;
}

// A file that cannot be opened reads as an empty string, so a caller that must tell missing from
// empty has to check for itself.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary and closes at the end of the statement, so the bytes are in the file
// before the next step, such as a change of its mode or a fork.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// What a standard stream of the program is.
enum class Stream { kFile, kClosed, kDirectory };

struct Finished {
  int status = -1;  // -1: killed after the time limit
  std::string out;
  std::string err;
};

// A directory of the test's own; as root, the program runs as the unprivileged user there, so
// that a file's mode can keep it out. The program is opened before the user changes, so that it
// runs wherever the build lies (a private directory too).
class Place {
 public:
  // The process id and the test's name keep tests that run side by side apart; a directory left
  // under the same name is removed first.
  Place() {
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '_');  // a case's name follows a slash
    path_ =
        fs::temp_directory_path() / ("text_hardening_" + std::to_string(::getpid()) + "_" + test);
    fs::remove_all(path_);
    fs::create_directories(path_ / "dir");
    // The mode given at creation is cut by the umask, so it is set again here: the unprivileged
    // user must be able to create output files in this directory.
    fs::permissions(path_, fs::perms::all);
  }
  ~Place() { fs::remove_all(path_); }
  // The destructor removes the directory, so a copy would delete it while the other object still
  // uses it.
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;

  fs::path operator/(const std::string& name) const { return path_ / name; }
  // As root, the file is handed over so that the owner bits of its mode are the ones that apply to
  // the program. Otherwise the tester and the program are the same user and there is nothing to
  // hand over.
  void put(const std::string& name, const std::string& bytes) {
    write_file(path_ / name, bytes);
    if (::geteuid() == 0 &&
        ::chown((path_ / name).c_str(), kUnprivileged.uid, kUnprivileged.gid) != 0) {
      ADD_FAILURE() << "cannot hand " << name << " to the unprivileged user";
    }
  }

  // Runs the program with the words; standard input holds `input` unless it is closed or a
  // directory; standard output and standard error are files unless closed.
  Finished run(const std::vector<std::string>& words, const std::string& input = "",
               Stream in = Stream::kFile, Stream out = Stream::kFile, Stream err = Stream::kFile) {
    // Written for a closed or directory stream too, because the child opens its files first and
    // closes streams afterwards.
    write_file(path_ / ".stdin", input);
    const pid_t pid = ::fork();
    // The child never comes back from this call, so everything below runs in the parent only.
    if (pid == 0) child(words, in, out, err);
    Finished finished;
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    int raw = 0;
    // With WNOHANG, waitpid gives 0 while the program still runs, so the loop can watch the clock
    // between looks. On a timeout the second, blocking waitpid reaps the killed child, and the
    // result keeps status -1 with both texts empty.
    while (::waitpid(pid, &raw, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &raw, 0);
        return finished;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A program that dies by a signal of its own also gives -1, but its output is still read
    // below.
    finished.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    finished.out = read_file(path_ / ".stdout");
    finished.err = read_file(path_ / ".stderr");
    return finished;
  }

 private:
  // The order matters: the program and the stream files are opened with the tester's rights, and
  // the user changes only just before the exec. Failures leave through _exit with 126 or 127,
  // which no test expects from the program, and without running the test process's exit handlers
  // or flushing its copied buffers.
  [[noreturn]] void child(const std::vector<std::string>& words, Stream in, Stream out,
                          Stream err) {
    // Opened before chdir, so a relative path still resolves. The descriptor closes itself at the
    // exec, so the program does not inherit it.
    const int program = ::open(TEXT_BINARY, O_RDONLY | O_CLOEXEC);
    if (program < 0 || ::chdir(path_.c_str()) != 0) ::_exit(126);
    // Opening a directory for reading succeeds; it is the program's first read that fails.
    const int input = ::open(in == Stream::kDirectory ? "dir" : ".stdin", O_RDONLY);
    const int output = ::open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int error = ::open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (input < 0 || output < 0 || error < 0) ::_exit(126);
    ::dup2(input, STDIN_FILENO);
    ::dup2(output, STDOUT_FILENO);
    ::dup2(error, STDERR_FILENO);
    // A descriptor of 0 to 2 is already a standard stream, as happens when the tester was started
    // with one closed, and must stay open.
    for (int fd : {input, output, error}) {
      if (fd > STDERR_FILENO) ::close(fd);
    }
    // Closed only now, since an earlier close would let a later open take the free number.
    if (in == Stream::kClosed) ::close(STDIN_FILENO);
    if (out == Stream::kClosed) ::close(STDOUT_FILENO);
    if (err == Stream::kClosed) ::close(STDERR_FILENO);
    // The groups go first: after setuid the process is no longer root and could not change them.
    // Keeping root's extra groups could open files that the test means to be out of reach.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivileged.gid) != 0 ||
                             ::setuid(kUnprivileged.uid) != 0)) {
      ::_exit(126);
    }
    // The words go to the program as they are, with no shell between, so "<dir" and ">made.txt"
    // reach it as plain arguments and odd bytes stay unchanged. The casts only fit the signature;
    // exec does not write to the strings.
    std::vector<char*> argv = {const_cast<char*>(TEXT_BINARY)};
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    ::fexecve(program, argv.data(), environ);
    ::_exit(127);
  }

  fs::path path_;
};

// The output file of a file-mode run of the same words on the in-memory system.
std::string in_memory_output(const std::string& letters, const std::string& input) {
  // Runs the conversion inside the test process. A missing output file gives an empty string,
  // which the caller sees as a difference, having already checked that its own output is not
  // empty.
  FakeDos dos;
  dos.files["in"] = input;
  std::vector<const char*> words = {letters.c_str(), "in", "out"};
  EXPECT_EQ(run_text(dos, words), kExitSuccess);
  return dos.file("out").value_or("");
}

struct GarbageCase {
  std::string label;
  std::string letters;
  std::string input;
};
// GoogleTest finds this by argument type, so it must stay in the namespace of the struct. It
// prints the label in place of the object's raw bytes.
void PrintTo(const GarbageCase& c, std::ostream* os) {
  *os << c.label;
}

class Garbage : public ::testing::TestWithParam<GarbageCase> {};

TEST_P(Garbage, ComesThroughAsOnTheInMemorySystem) {
  const GarbageCase& c = GetParam();
  Place place;
  place.put("in.bin", c.input);
  const Finished r = place.run({c.letters, "in.bin", "out.bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const std::string output = read_file(place / "out.bin");
  // This must stop the test: for an empty output, size() - 1 wraps round to npos, which is also
  // what find returns, and the next check would pass. Even the empty input gives one byte, the
  // mark at position 0.
  ASSERT_FALSE(output.empty());
  EXPECT_EQ(output.find('\x1a'), output.size() - 1) << "one end-of-file mark, at the end";
  // Compared inside EXPECT_TRUE so that a failure does not print megabytes of binary text.
  EXPECT_TRUE(output == in_memory_output(c.letters, c.input)) << "the outputs differ";
}

// Garbage without the end-of-file mark, so that all of it is read.
std::string garbage_without_mark(std::size_t size, unsigned seed) {
  std::string bytes = garbage(size, seed);
  // Reading stops at the first mark, and random bytes hold one in about 256.
  for (char& c : bytes) {
    if (c == '\x1a') c = 'z';
  }
  return bytes;
}

// The case without line ends is a single line of 3145728 letters and then blanks. MarkInTheMiddle
// keeps its marks, about 4096 in a megabyte, so the input ends early there. Labels become part of
// test names and must be unique, with letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Inputs, Garbage,
    ::testing::Values(
        GarbageCase{"SeveralMegabytesEveryPass", "-dlrtus", garbage_without_mark(4 * kMegabyte, 1)},
        GarbageCase{"SeveralMegabytesQuoted", "-rtuq", garbage_without_mark(4 * kMegabyte, 2)},
        GarbageCase{"SeveralMegabytesWithoutLineEnds", "-lt",
                    std::string(3 * kMegabyte, 'x') + "  \t "},
        GarbageCase{"SeveralMegabytesOfLineEnds", "-d", std::string(kMegabyte, '\r') + "\n\n"},
        GarbageCase{"MarkInTheMiddle", "-u", garbage(kMegabyte, 3)},
        GarbageCase{"EmptyFile", "-d", ""}),
    [](const auto& info) { return info.param.label; });

// Both texts are compared whole, so a case states everything the program prints. Standard error
// has no field here: it is a file in every case.
struct BadStreamCase {
  std::string label;
  std::vector<std::string> words;
  std::string input;
  Stream in, out;
  int status;
  std::string out_text;  // standard output
  std::string err_text;  // standard error
};
void PrintTo(const BadStreamCase& c, std::ostream* os) {
  *os << c.label;
}

class BadStream : public ::testing::TestWithParam<BadStreamCase> {};

TEST_P(BadStream, EndsWithAMessage) {
  const BadStreamCase& c = GetParam();
  Place place;
  place.put("in.txt", "ab cd\r\n");
  // The hex escape ends at "o" because that is not a hex digit; a name going on with a letter from
  // a to f would need a split literal.
  place.put("\xff\x01odd", "odd name\r\n");
  place.put("readonly.txt", "kept\r\n");
  // Modes are narrowed only after put has written the file, since a tester who is not root could
  // not write it afterwards.
  fs::permissions(place / "readonly.txt", fs::perms::owner_read);
  place.put("secret.txt", "secret\r\n");
  fs::permissions(place / "secret.txt", fs::perms::none);
  const Finished r = place.run(c.words, c.input, c.in, c.out);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.out, c.out_text);
  EXPECT_EQ(r.err, c.err_text);
  EXPECT_EQ(read_file(place / "readonly.txt"), "kept\r\n");
  // The cases that name new.txt fail on their input, and a failed input must not leave an output
  // file behind.
  EXPECT_FALSE(fs::exists(place / "new.txt"));
}

// An empty input still gives the one-byte mark, even where reading standard input fails with
// status 1. In messages a control byte appears as a backslash and three octal digits, so 0x02
// becomes \002 and 0x7f becomes \177, while 0xfe, * and ? appear unchanged.
INSTANTIATE_TEST_SUITE_P(
    Streams, BadStream,
    ::testing::Values(
        BadStreamCase{
            "EmptyStandardInput", {"-fu"}, "", Stream::kFile, Stream::kFile, 0, "\x1a", ""},
        // A standard handle closed at the start is the null device.
        BadStreamCase{
            "ClosedStandardInput", {"-fu"}, "", Stream::kClosed, Stream::kFile, 0, "\x1a", ""},
        BadStreamCase{"StandardInputIsADirectory",
                      {"-fu"},
                      "",
                      Stream::kDirectory,
                      Stream::kFile,
                      1,
                      "\x1a",
                      "text: standard input: Is a directory\r\n"},
        BadStreamCase{
            "ClosedStandardOutput", {"-fu"}, "a\r\n", Stream::kFile, Stream::kClosed, 0, "", ""},
        BadStreamCase{"RedirectedInputIsADirectory",
                      {"-fu", "<dir", ">made.txt"},
                      "",
                      Stream::kFile,
                      Stream::kFile,
                      1,
                      "",
                      "Can't open stdin file\r\nCannot open dir: Is a directory.\r\n"},
        BadStreamCase{"InputCannotBeRead",
                      {"-u", "secret.txt", "new.txt"},
                      "",
                      Stream::kFile,
                      Stream::kFile,
                      1,
                      "Cannot open secret.txt for input.\r\n",
                      "Cannot open secret.txt: Permission denied.\r\n"},
        BadStreamCase{"OutputCannotBeWritten",
                      {"-u", "in.txt", "readonly.txt"},
                      "",
                      Stream::kFile,
                      Stream::kFile,
                      1,
                      "Cannot open readonly.txt for output.\r\n",
                      "Cannot open readonly.txt: Permission denied.\r\n"},
        BadStreamCase{"OutputIsADirectory",
                      {"-u", "in.txt", "dir"},
                      "",
                      Stream::kFile,
                      Stream::kFile,
                      1,
                      "Cannot open dir for output.\r\n",
                      "Cannot open dir: Is a directory.\r\n"},
        BadStreamCase{"OutputInAMissingDirectory",
                      {"-u", "in.txt", "none/new.txt"},
                      "",
                      Stream::kFile,
                      Stream::kFile,
                      1,
                      "Cannot open none/new.txt for output.\r\n",
                      "Cannot open none/new.txt: No such file or directory.\r\n"},
        BadStreamCase{"MissingNameOfOddBytes",
                      {"-u", "\xfe\x02\x7f*?", "new.txt"},
                      "",
                      Stream::kFile,
                      Stream::kFile,
                      1,
                      "Cannot open \xfe\\002\\177*? for input.\r\n",
                      "Cannot open \xfe\\002\\177*?: No such file or directory.\r\n"},
        BadStreamCase{"LongNameIsShownWhole",
                      {"-u", "abcdefghijklmnopqrstuvwxyz", "new.txt"},
                      "",
                      Stream::kFile,
                      Stream::kFile,
                      1,
                      "Cannot open abcdefghijklmnopqrstuvwxyz for input.\r\n",
                      "Cannot open abcdefghijklmnopqrstuvwxyz: No such file or directory.\r\n"}),
    [](const auto& info) { return info.param.label; });

// The file is stored with small letters and asked for with capitals, so the lookup must ignore
// case while keeping the bytes 0xff and 0x01. The output must appear under exactly the name given.
TEST(OddNames, AFileWhoseNameHoldsOddBytesIsFound) {
  Place place;
  place.put("\xff\x01odd", "odd name\r\n");
  const Finished r = place.run({"-u", "\xff\x01ODD", "\xe9\x02out"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(place / "\xe9\x02out"), "ODD NAME\r\n\x1a");
}

}  // namespace
}  // namespace text
