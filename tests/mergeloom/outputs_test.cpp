// The batch's outputs on the real disk: what stands at the output name, the directory's lock
// between runs, modes and groups, the file-size limit, and names in messages.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_program.h"
#include "exit_status.h"
#include "preload.h"

namespace mergeloom {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

std::vector<std::string> batch(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {MERGELOOM_BINARY, "--batch", "--quiet"});
  return arguments;
}

std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The program run by /bin/sh after `setup` (a umask, a limit).
std::vector<std::string> in_shell(const std::string& setup,
                                  const std::vector<std::string>& program) {
  std::string line = setup + "; exec";
  for (const std::string& argument : program) line += " " + shell_quoted(argument);
  return {"/bin/sh", "-c", line};
}

// The sample database in `here`, an output directory `out` beside it.
struct Scene {
  TempDir here;
  fs::path out = here / "out";
  Scene() {
    copy_sample(here.path());
    fs::create_directory(out);
  }
  Finished run(const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {"--output-dir", "out"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back("SAMPLE");
    return run_program(batch(arguments), "", here.path());
  }
  std::vector<std::string> left_in_out() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
};

const std::string kExpected = read_file(kExamples / "expected" / "SAMPLE.WP");

// Whatever stands at the output name and is not a regular file is left as it is, by every
// request, at once (a FIFO is never opened), and a link is never written through.
TEST(BatchOutputs, WhatIsNotAFileAtTheOutputNameIsLeftAlone) {
  struct Entry {
    const char* label;
    void (*make)(const fs::path& at, const fs::path& victim);
    const char* message;
  };
  const std::vector<Entry> entries = {
      {"fifo", [](const fs::path& at, const fs::path&) { ::mkfifo(at.c_str(), 0644); },
       "exists as a FIFO, not as a file; nothing is written there"},
      {"directory", [](const fs::path& at, const fs::path&) { fs::create_directory(at); },
       "exists as a directory, not as a file; nothing is written there"},
      {"link to a file", [](const fs::path& at, const fs::path& v) { fs::create_symlink(v, at); },
       "is a symbolic link; a batch output is never written through one"},
      {"dangling link",
       [](const fs::path& at, const fs::path& v) { fs::create_symlink(v.string() + ".no", at); },
       "is a symbolic link; a batch output is never written through one"},
      {"link to /dev/null",
       [](const fs::path& at, const fs::path&) { fs::create_symlink("/dev/null", at); },
       "is a symbolic link; a batch output is never written through one"},
  };
  for (const Entry& entry : entries) {
    for (const char* request : {"", "--append", "--replace"}) {
      Scene scene;
      const fs::path victim = scene.here / "victim.txt";
      write_file(victim, "victim");
      entry.make(scene.out / "SAMPLE.WP", victim);
      std::vector<std::string> options;
      if (*request != '\0') options.push_back(request);
      const Finished result = scene.run(options);
      EXPECT_EQ(result.status, kExitFailed) << entry.label << " " << request;
      EXPECT_EQ(result.err, "mergeloom: out/SAMPLE.WP: " + std::string(entry.message) + "\n")
          << entry.label << " " << request;
      EXPECT_EQ(read_file(victim), "victim") << entry.label << " " << request;
      EXPECT_FALSE(fs::exists(victim.string() + ".no")) << entry.label << " " << request;
      EXPECT_EQ(scene.left_in_out(), std::vector<std::string>{"SAMPLE.WP"}) << entry.label;
    }
  }
}

// A run that finds the output directory locked by another run waits a few seconds, then refuses
// that database and leaves its output alone; once the lock is let go the append goes through.
TEST(BatchOutputs, ALockedOutputDirectoryRefusesAfterAWait) {
  Scene scene;
  ASSERT_EQ(scene.run({}).status, kExitCompleted);
  const int dir = ::open(scene.out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  ASSERT_EQ(::flock(dir, LOCK_EX), 0);
  const Finished refused = scene.run({"--append"});
  ::close(dir);
  EXPECT_EQ(refused.status, kExitFailed);
  EXPECT_EQ(refused.err,
            "mergeloom: out/SAMPLE.WP: another run is writing into its directory; not "
            "converted (try again when it has ended)\n");
  EXPECT_EQ(read_file(scene.out / "SAMPLE.WP"), kExpected);
  EXPECT_EQ(scene.run({"--append"}).status, kExitCompleted);
  EXPECT_EQ(read_file(scene.out / "SAMPLE.WP").size(), 2 * kExpected.size());
}

// Where the host cannot lock (flock fails with ENOLCK), each output is written without the lock,
// one line says so, and it counts among the warnings: --strict refuses it.
TEST(BatchOutputs, AHostThatCannotLockWritesUnlockedWithOneWarning) {
  Scene scene;
  fs::create_directory(scene.here / "more");
  copy_sample(scene.here / "more");
  const auto unlocked = [&](std::vector<std::string> options) {
    std::vector<std::string> arguments = {MERGELOOM_BINARY, "--batch", "--output-dir", "out"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return run_program(with_preload(NO_LOCKS_SHIM, {}, arguments), "", scene.here.path());
  };
  const std::string line =
      "the host cannot lock this directory (No locks available); written without the lock";
  const Finished strict = unlocked({"--strict", "SAMPLE"});
  EXPECT_EQ(strict.status, kExitFailed);
  EXPECT_EQ(strict.err,
            "mergeloom: out/SAMPLE.WP: " + line + "; with --strict nothing is written\n");
  EXPECT_TRUE(scene.left_in_out().empty());
  const Finished done = unlocked({"SAMPLE", "more/SAMPLE"});
  EXPECT_EQ(done.status, kExitFailed) << "the second one's name is taken: " << done.err;
  EXPECT_EQ(done.err.find("mergeloom: out/SAMPLE.WP: warning: " + line + "\n"), 0u) << done.err;
  EXPECT_EQ(done.err.find(line, done.err.find(line) + 1), std::string::npos) << "said once";
  EXPECT_NE(done.out.find("1 converted, 1 failed, 1 with warnings"), std::string::npos) << done.out;
  EXPECT_EQ(read_file(scene.out / "SAMPLE.WP"), kExpected);
}

// The sweep of what crashed runs left removes only this user's own regular files with one link
// under the program's names: a second link, a link, a directory or another user's file stays.
TEST(BatchOutputs, TheSweepRemovesOnlyTheUsersOwnLeftovers) {
  Scene scene;
  const std::string own = ".SAMPLE.WP.mergeloom-0123456789abcdef";
  const std::string linked = ".notes.mergeloom-0123456789abcdef";
  const std::string link = ".link.mergeloom-0123456789abcdef";
  const std::string directory = ".dir.mergeloom-0123456789abcdef";
  write_file(scene.out / own, "left over");
  write_file(scene.out / linked, "notes");
  fs::create_hard_link(scene.out / linked, scene.here / "notes");
  fs::create_symlink("../notes", scene.out / link);
  fs::create_directory(scene.out / directory);
  std::string foreign;
  if (::geteuid() == 0) {
    foreign = ".theirs.mergeloom-0123456789abcdef";
    write_file(scene.out / foreign, "theirs");
    ASSERT_EQ(::chown((scene.out / foreign).c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(scene.run({}).status, kExitCompleted);
  EXPECT_FALSE(fs::exists(scene.out / own));
  for (const std::string& kept : {linked, link, directory, foreign}) {
    if (!kept.empty()) {
      EXPECT_TRUE(fs::exists(fs::symlink_status(scene.out / kept))) << kept;
    }
  }
}

// However long a database's name, its temporary file's name fits the file system: WP and CSV at
// the lengths around the limit of 255 bytes a name.
TEST(BatchOutputs, LongNamesConvert) {
  for (const std::size_t length : {224u, 225u, 240u, 251u}) {
    TempDir here;
    const std::string name(length, 'N');
    fs::copy_file(kExamples / "SAMPLE.HDR", here / (name + ".HDR"));
    fs::copy_file(kExamples / "SAMPLE.DTA", here / (name + ".DTA"));
    for (const char* format : {"wp", "csv"}) {
      const Finished done = run_program(batch({"--format", format, name}), "", here.path());
      EXPECT_EQ(done.status, kExitCompleted) << length << " " << format << ": " << done.err;
    }
    EXPECT_EQ(read_file(here / (name + ".WP")), kExpected) << length;
    EXPECT_TRUE(fs::exists(here / (name + ".csv"))) << length;
    EXPECT_EQ(std::distance(fs::directory_iterator(here.path()), fs::directory_iterator()), 4)
        << "nothing else is left";
  }
}

std::size_t record_marks(const std::string& merge) {
  return static_cast<std::size_t>(std::count(merge.begin(), merge.end(), '\x05'));
}

// Two appends at once: both sets of records arrive, or one run is refused and says so.
TEST(BatchOutputs, TwoAppendsAtOnceLoseNoRecords) {
  Scene scene;
  std::string data;
  const std::string record = std::string(249, 'r') + "\n";
  for (int i = 0; i < 20000; ++i) data += record;
  write_file(scene.here / "HUGE.HDR", "A\r\n50\r\nB\r\n50\r\nC\r\n50\r\nD\r\n50\r\nE\r\n49\r\n");
  write_file(scene.here / "HUGE.DTA", data);
  fs::copy_file(kExamples / "expected" / "SAMPLE.WP", scene.out / "HUGE.WP");
  const std::size_t old_marks = record_marks(kExpected);
  const std::vector<std::string> append = batch({"--append", "--output-dir", "out", "HUGE"});
  Finished first;
  std::thread other([&] { first = run_program(append, "", scene.here.path()); });
  const Finished second = run_program(append, "", scene.here.path());
  other.join();
  const std::size_t marks = record_marks(read_file(scene.out / "HUGE.WP"));
  if (first.status == kExitCompleted && second.status == kExitCompleted) {
    EXPECT_EQ(marks, old_marks + 2 * 20000);
  } else {
    EXPECT_EQ(marks, old_marks + 20000);
    EXPECT_NE(first.err + second.err, "");
  }
  EXPECT_EQ(scene.left_in_out(), std::vector<std::string>{"HUGE.WP"});
}

// A replaced output keeps the old file's mode and group; a new one has the mode the umask gives;
// neither is readable by others while it is written (checked on the disk by the crash tests).
TEST(BatchOutputs, AReplacedOutputKeepsItsModeAndGroupAndANewOneFollowsTheUmask) {
  Scene scene;
  const auto run_with_umask = [&](const char* mask, std::vector<std::string> options) {
    options.insert(options.begin(), {"--output-dir", "out"});
    options.push_back("SAMPLE");
    return run_program(in_shell(std::string("umask ") + mask, batch(options)), "",
                       scene.here.path());
  };
  ASSERT_EQ(run_with_umask("077", {}).status, kExitCompleted);
  struct stat st {};
  ASSERT_EQ(::stat((scene.out / "SAMPLE.WP").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::chmod((scene.out / "SAMPLE.WP").c_str(), 0640), 0);
  gid_t gid = st.st_gid;
  if (::geteuid() == 0) {
    if (const struct group* other = ::getgrnam("nogroup")) gid = other->gr_gid;
    ASSERT_EQ(::chown((scene.out / "SAMPLE.WP").c_str(), static_cast<uid_t>(-1), gid), 0);
  }
  for (const char* request : {"--replace", "--append"}) {
    ASSERT_EQ(run_with_umask("022", {request}).status, kExitCompleted) << request;
    ASSERT_EQ(::stat((scene.out / "SAMPLE.WP").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << request;
    EXPECT_EQ(st.st_gid, gid) << request;
  }
  fs::remove(scene.out / "SAMPLE.WP");
  ASSERT_EQ(run_with_umask("022", {}).status, kExitCompleted);
  ASSERT_EQ(::stat((scene.out / "SAMPLE.WP").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Past the file-size limit a write fails as on a full disk: the program is not killed, the old
// output stays as it was, and the failure is said.
TEST(BatchOutputs, TheFileSizeLimitIsAFullDisk) {
  Scene scene;
  std::string data;
  for (int i = 0; i < 4000; ++i) data += read_file(scene.here / "SAMPLE.DTA").substr(0, 76);
  write_file(scene.here / "BIG.HDR", read_file(scene.here / "SAMPLE.HDR"));
  write_file(scene.here / "BIG.DTA", data);
  fs::copy_file(kExamples / "expected" / "SAMPLE.WP", scene.out / "BIG.WP");
  for (const char* request : {"--append", "--replace"}) {
    const Finished result =
        run_program(in_shell("ulimit -f 200", batch({request, "--output-dir", "out", "BIG"})), "",
                    scene.here.path());
    EXPECT_EQ(result.status, kExitFailed) << request;
    EXPECT_EQ(result.err, "mergeloom: out/BIG.WP: File too large (error 61)\n") << request;
    EXPECT_EQ(read_file(scene.out / "BIG.WP"), kExpected) << request;
    EXPECT_EQ(scene.left_in_out(), std::vector<std::string>{"BIG.WP"});
  }
}

// A failure names the host's cause, with the DOS error number where one names it: an output
// directory the user may not write into, a name longer than the file system takes.
TEST(BatchOutputs, FailuresGiveTheHostsCause) {
  Scene scene;
  fs::permissions(scene.here.path(), fs::perms::all);
  fs::permissions(scene.out, fs::perms::owner_write | fs::perms::group_write,
                  fs::perm_options::remove);
  std::optional<test_support::UserIds> run_as;
  if (::geteuid() == 0) run_as = test_support::unprivileged_user();
  const Finished refused =
      run_program(batch({"--output-dir", "out", "SAMPLE"}), "", scene.here.path(), run_as);
  EXPECT_EQ(refused.status, kExitFailed);
  EXPECT_EQ(refused.err, "mergeloom: out/SAMPLE.WP: Permission denied (error 70)\n");
  const std::string long_name(300, 'x');
  const Finished too_long = run_program(batch({long_name}), "", scene.here.path());
  EXPECT_EQ(too_long.status, kExitFailed);
  EXPECT_EQ(too_long.err, "mergeloom: " + long_name + ".HDR: File name too long\n");
}

// Control bytes of a name reach no terminal: in the report and in the messages they are
// written in octal; an ordinary name prints as it is.
TEST(BatchOutputs, ControlBytesOfNamesAreShownInOctal) {
  TempDir here;
  const std::string odd = "d\x1b]2;X\x07\ny";
  fs::create_directory(here / odd);
  copy_sample(here / odd);
  const Finished report = run_program(
      {MERGELOOM_BINARY, "--batch", "--format", "csv", odd + "/SAMPLE"}, "", here.path());
  EXPECT_EQ(report.status, kExitCompleted) << report.err;
  EXPECT_EQ(report.out,
            "d\\033]2;X\\007\\012y/SAMPLE.HDR: 12 records of 6 fields into SAMPLE.csv\n"
            "1 converted, 0 failed, 0 with warnings\n");
  const Finished missing = run_program(
      {MERGELOOM_BINARY, "--batch", "--output-dir", "no\x1b[2Jdir", "SAMPLE"}, "", here.path());
  EXPECT_EQ(missing.err, "mergeloom: no\\033[2Jdir: no such directory for the output\n");
  const Finished failed =
      run_program({MERGELOOM_BINARY, "--batch", odd + "/NONE\x7f"}, "", here.path());
  EXPECT_EQ(
      failed.err,
      "mergeloom: d\\033]2;X\\007\\012y/NONE\\177.HDR: No such file or directory (error 53)\n");
}

// A header or data file that is not a file is said to be what it is, and never waited on.
TEST(BatchOutputs, InputsThatAreNotFilesAreNamedForWhatTheyAre) {
  TempDir here;
  ::mkfifo((here / "PIPE.HDR").c_str(), 0644);
  fs::create_directory(here / "DIR.HDR");
  write_file(here / "DEV.HDR", read_file(kExamples / "SAMPLE.HDR"));
  fs::create_symlink("/dev/zero", here / "DEV.DTA");
  const Finished result =
      run_program({MERGELOOM_BINARY, "--batch", "PIPE", "DIR", "DEV"}, "", here.path());
  EXPECT_EQ(result.status, kExitFailed);
  EXPECT_EQ(result.err,
            "mergeloom: PIPE.HDR: is a FIFO, not a file; not read\n"
            "mergeloom: DIR.HDR: is a directory, not a file; not read\n"
            "mergeloom: DEV.DTA: is a device, not a file; not read\n");
}

// Out of file descriptors: the plain cause follows the error. (The descriptors a test runner
// hands down are closed first.)
TEST(BatchOutputs, TooManyOpenFilesIsSaidPlainly) {
  if (kAddressSanitizer) GTEST_SKIP() << kSanitizerNeedsDescriptors;
  Scene scene;
  const Finished result =
      run_program(in_shell("for fd in 3 4 5 6 7 8 9; do eval \"exec $fd>&-\"; done; ulimit -n 4",
                           batch({"--output-dir", "out", "SAMPLE"})),
                  "", scene.here.path());
  EXPECT_EQ(result.status, kExitFailed);
  EXPECT_EQ(result.err, "mergeloom: out/SAMPLE.WP: Too many open files (error 67)\n");
}

}  // namespace
}  // namespace mergeloom

namespace mergeloom {
namespace {

// The keys of the dialog up to the conversion of the sample on drive A into drive B, and one
// more for a dialog that waits.
const std::string kDialogKeys = "\r\rSAMPLE\rA\rB\r\r";

std::vector<std::string> dialog() {
  return {MERGELOOM_BINARY, "--drive", "A=.", "--drive", "B=out"};
}

// The dialog's merge file in a directory that a batch run is writing into: the write-protect
// dialog, and the conversion goes on once the other run has ended; the cause is said after the
// screens.
TEST(MergeFileOpen, ADirectoryLockedByAnotherRunIsAWriteProtectedDisk) {
  Scene scene;
  const int dir = ::open(scene.out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  ASSERT_EQ(::flock(dir, LOCK_EX), 0);
  ChildProgram run(dialog(), scene.here.path());
  run.send(kDialogKeys);
  const bool shown = run.wait_for_printout("Disk is write-protected.");
  ::close(dir);
  ASSERT_TRUE(shown) << run.out;
  run.send("\r\r");
  EXPECT_EQ(run.finish(), kExitCompleted) << run.err;
  EXPECT_EQ(read_file(scene.out / "SAMPLE.WP"), kExpected);
}

// A symbolic link at the merge file's name, to nothing or to a file, in the case built or in
// another: the general error report, nothing created or written through the link, and the cause
// on standard error after the screens. --drive is the way to write elsewhere.
TEST(MergeFileOpen, IsNeverWrittenThroughALink) {
  constexpr char kToAFile[] =
      ": a symbolic link; the merge file is never written through one (--drive maps a drive to "
      "another directory)\n";
  struct Case {
    const char* label;
    const char* name;    // of the link in out/
    const char* target;  // in the current directory; "": a file that is not there
    std::string cause;
  };
  const Case cases[] = {
      {"to nothing", "SAMPLE.WP", "",
       ": a symbolic link to nothing; no file is created through it\n"},
      {"to a file", "SAMPLE.WP", "victim.txt", kToAFile},
      {"to a file, in another case", "sample.wp", "victim.txt", kToAFile},
      {"to a merge file of one's own", "SAMPLE.WP", "mine.WP", kToAFile},
  };
  for (const Case& c : cases) {
    Scene scene;
    const std::string target = *c.target != '\0' ? c.target : "created.txt";
    if (*c.target != '\0') write_file(scene.here / target, "kept as it is");
    fs::create_symlink(scene.here / target, scene.out / c.name);
    const Finished run = run_program(dialog(), kDialogKeys + "\r", scene.here.path());
    EXPECT_EQ(run.status, kExitFailed) << c.label;
    EXPECT_NE(run.out.find("Error # 72  has occurred in line 2040"), std::string::npos)
        << c.label << ": " << run.out;
    EXPECT_EQ(run.err, std::string("mergeloom: out/") + c.name + c.cause) << c.label;
    if (*c.target != '\0') {
      EXPECT_EQ(read_file(scene.here / target), "kept as it is") << c.label;
    } else {
      EXPECT_FALSE(fs::exists(scene.here / target)) << c.label;
    }
    EXPECT_TRUE(fs::is_symlink(scene.out / c.name)) << c.label;
  }
}

// A FIFO at the merge file's name is the general error report at once, never a wait.
TEST(MergeFileOpen, AFifoAtTheNameIsTheGeneralReport) {
  Scene scene;
  ASSERT_EQ(::mkfifo((scene.out / "SAMPLE.WP").c_str(), 0644), 0);
  const Finished result = run_program(dialog(), kDialogKeys + "\r", scene.here.path());
  EXPECT_EQ(result.status, kExitFailed);
  EXPECT_NE(result.out.find("Error # 72  has occurred in line 2040"), std::string::npos);
  EXPECT_EQ(result.err,
            "mergeloom: out/SAMPLE.WP: not a regular file (a FIFO, socket or device)\n");
}

// Past the file-size limit the merge file is a full disk: the disk-full dialog, not the end of
// the program.
TEST(MergeFileOpen, TheFileSizeLimitIsTheDiskFullDialog) {
  Scene scene;
  std::string data;
  const std::string sample = read_file(scene.here / "SAMPLE.DTA").substr(0, 12 * 76);
  for (int i = 0; i < 100; ++i) data += sample;
  write_file(scene.here / "SAMPLE.DTA", data);
  const Finished result =
      run_program(in_shell("ulimit -f 20", dialog()), kDialogKeys + "\r", scene.here.path());
  EXPECT_EQ(result.status, kExitBreak) << result.err;
  EXPECT_NE(result.out.find("Insufficient disk space."), std::string::npos);
  EXPECT_NE(result.err.find("out/SAMPLE.WP: File too large"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace mergeloom
