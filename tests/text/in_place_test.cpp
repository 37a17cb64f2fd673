// text --in-place on real files: what each kind of file gets, what is kept, and that nothing of
// a temporary file is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "scratch_directory.h"
#include "unprivileged_user.h"

namespace {

namespace fs = std::filesystem;

using text_tests::Result;

class InPlace : public text_tests::InScratchDirectory<> {
 protected:
  InPlace() : InScratchDirectory("text_in_place") {}

  // Runs a shell command in the test's directory; $TEXT is the program; standard error is taken
  // with standard output.
  Result shell(const std::string& command) {
    return text_tests::run_shell("cd '" + dir_.string() + "' && TEXT='" + TEXT_BINARY + "' && { " +
                                 command + "; } 2>&1");
  }
  struct stat facts(const std::string& name) {
    struct stat info {};
    EXPECT_EQ(::lstat((dir_ / name).c_str(), &info), 0) << name;
    return info;
  }
  // The names in the directory that are none of the test's own.
  std::string leftovers(std::initializer_list<std::string> known) {
    std::string found;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      const std::string name = fs::relative(entry.path(), dir_).string();
      if (std::find(known.begin(), known.end(), name) == known.end()) found += name + " ";
    }
    return found;
  }
};

TEST_F(InPlace, DoesTheRightThingForEachFileAndSaysSo) {
  write("plain.txt", "  a  \r\nb \r\n\x1a");
  write("padded.txt", "pad  \r\n\x1a\x1a\x1a\0\0\0");
  write("private.txt", "p  \r\n");
  ::chmod((dir_ / "private.txt").c_str(), 0640);
  write("binary.dat", std::string("MZ\0\0  \x01\x02", 8));
  write("hard.txt", "h  \r\n");
  fs::create_hard_link(dir_ / "hard.txt", dir_ / "hard2.txt");
  fs::create_symlink("plain.txt", dir_ / "link.txt");
  const auto private_inode = facts("private.txt").st_ino;

  const Result r = shell(
      "\"$TEXT\" --in-place -t plain.txt padded.txt private.txt binary.dat hard.txt link.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.out,
      "text: binary.dat: skipped: it looks binary (a zero byte in its text, or data after its "
      "end-of-file mark; --force converts it anyway)\n"
      "text: hard.txt: skipped: it has more than one hard link, which a new file in its place "
      "would split (--force converts it anyway)\n"
      "text: link.txt: skipped: a symbolic link (--follow-symlinks converts the file it names)\n");
  EXPECT_EQ(read("plain.txt"), "  a\r\nb\r\n\x1a");
  EXPECT_EQ(read("padded.txt"), "pad\r\n\x1a");
  EXPECT_EQ(read("private.txt"), "p\r\n\x1a");
  EXPECT_EQ(facts("private.txt").st_mode & 07777, 0640u);
  EXPECT_NE(facts("private.txt").st_ino, private_inode) << "a new file in the old one's place";
  EXPECT_EQ(read("binary.dat"), std::string("MZ\0\0  \x01\x02", 8));
  EXPECT_EQ(read("hard.txt"), "h  \r\n");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
  EXPECT_EQ(leftovers({"plain.txt", "padded.txt", "private.txt", "binary.dat", "hard.txt",
                       "hard2.txt", "link.txt"}),
            "");

  // --force and --follow-symlinks take the files that were skipped; the link stays a link.
  write("plain.txt", "  x  \r\n");
  const Result forced =
      shell("\"$TEXT\" --in-place --force --follow-symlinks -t binary.dat hard.txt link.txt");
  EXPECT_EQ(forced.status, 0) << forced.out;
  EXPECT_EQ(forced.out, "");
  EXPECT_EQ(read("hard.txt"), "h\r\n\x1a");
  EXPECT_EQ(read("hard2.txt"), "h  \r\n") << "the other name keeps the old file";
  EXPECT_EQ(read("plain.txt"), "  x\r\n\x1a");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
}

TEST_F(InPlace, KeepsABackupAndTheDate) {
  write("a.txt", "a  \r\n");
  write("a.txt.bak", "an old backup");
  ::chmod((dir_ / "a.txt").c_str(), 0604);
  const struct timespec times[2] = {{1000000000, 0}, {1000000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / "a.txt").c_str(), times, 0), 0);
  const Result r = shell("\"$TEXT\" --in-place --backup=.bak --keep-date -u a.txt");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(read("a.txt"), "A  \r\n\x1a");
  EXPECT_EQ(read("a.txt.bak"), "a  \r\n");
  EXPECT_EQ(facts("a.txt").st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(facts("a.txt").st_mtim.tv_nsec, 123456789);
  EXPECT_EQ(facts("a.txt").st_mode & 07777, 0604u);
  EXPECT_EQ(leftovers({"a.txt", "a.txt.bak"}), "");
  EXPECT_EQ(shell("\"$TEXT\" --in-place --backup -s a.txt").status, 0);
  EXPECT_EQ(read("a.txt"), "a  \r\n\x1a");
  EXPECT_EQ(read("a.txt~"), "A  \r\n\x1a");

  // A backup that is the file itself (a run cut short between the two, or the user's link) is no
  // link to split: the file is converted, the backup keeps the old text, nothing else is left.
  write("b.txt", "b  \r\n");
  fs::create_hard_link(dir_ / "b.txt", dir_ / "b.txt~");
  const Result linked = shell("\"$TEXT\" --in-place --backup -t b.txt");
  EXPECT_EQ(linked.status, 0) << linked.out;
  EXPECT_EQ(read("b.txt"), "b\r\n\x1a");
  EXPECT_EQ(read("b.txt~"), "b  \r\n");
  EXPECT_EQ(leftovers({"a.txt", "a.txt.bak", "a.txt~", "b.txt", "b.txt~"}), "");
}

// Names up to the file system's limit convert, with a backup wherever its name fits; a backup
// that cannot be named fails its file, which stays as it was.
TEST_F(InPlace, LongNamesConvertAndABackupThatCannotBeNamedFails) {
  for (const std::size_t length : {224u, 225u, 240u, 251u, 255u}) {
    const std::string name(length, 'n');
    write(name, "a  \r\n");
    const Result r =
        shell("\"$TEXT\" --in-place -t " + name + " && \"$TEXT\" --in-place --backup -u " + name);
    SCOPED_TRACE(std::to_string(length));
    if (length < 255) {
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(read(name), "A\r\n\x1a");
      EXPECT_EQ(read(name + "~"), "a\r\n\x1a");
      EXPECT_EQ(leftovers({name, name + "~"}), "");
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "text: " + name + ": File name too long\n");
      EXPECT_EQ(read(name), "a\r\n\x1a") << "converted by the first run, kept by the second";
      EXPECT_EQ(leftovers({name}), "");
    }
    std::error_code none;  // a backup's name past the limit is no file to remove
    fs::remove(dir_ / name);
    fs::remove(dir_ / (name + "~"), none);
  }
}

// Where the host cannot lock (flock fails with ENOLCK), the files are converted without the lock
// and one line says so; the status is 0.
TEST_F(InPlace, AHostThatCannotLockConvertsUnlockedAndSaysSoOnce) {
  write("a.txt", "a  \r\n");
  write("b.txt", "b  \r\n");
  const Result r =
      shell("LD_PRELOAD='" + std::string(NO_LOCKS_SHIM) +
            "' ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" "
            "\"$TEXT\" --in-place -t a.txt b.txt");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "text: a.txt: the host cannot lock this directory (No locks available); written "
            "without the lock\n");
  EXPECT_EQ(read("a.txt"), "a\r\n\x1a");
  EXPECT_EQ(read("b.txt"), "b\r\n\x1a");
}

// As root the owner and group are kept; as anyone the group, where the user is in it.
TEST_F(InPlace, KeepsTheOwnerAndGroup) {
  write("a.txt", "a  \r\n");
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const test_support::UserIds user = test_support::unprivileged_user();
  ASSERT_EQ(::chown((dir_ / "a.txt").c_str(), user.uid, user.gid), 0);
  const Result r = shell("\"$TEXT\" --in-place -t a.txt");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(facts("a.txt").st_uid, user.uid);
  EXPECT_EQ(facts("a.txt").st_gid, user.gid);
}

TEST_F(InPlace, UnixTextAndBackInPlace) {
  write("a.txt", "caf\x82  \r\n\x1a");
  EXPECT_EQ(shell("\"$TEXT\" --in-place --unix --utf8 -t a.txt").status, 0);
  EXPECT_EQ(read("a.txt"), "caf\xc3\xa9\n");
  write("b.txt", "x  \r\n\x1a");
  EXPECT_EQ(shell("\"$TEXT\" --in-place --unix b.txt && \"$TEXT\" --in-place -q b.txt").status, 0);
  EXPECT_EQ(read("b.txt"), "x  \r\n\x1a");
}

// A write that fails part way (here past the file-size limit) leaves the old file and nothing
// else.
TEST_F(InPlace, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  std::string big;
  while (big.size() < 200000) big += "a line of text  \r\n";
  write("big.txt", big);
  const Result r = shell("(ulimit -f 100; \"$TEXT\" --in-place -t big.txt)");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "text: big.txt: File too large\n");
  EXPECT_TRUE(read("big.txt") == big);
  EXPECT_EQ(leftovers({"big.txt"}), "");
}

// Another run that holds the directory is waited for a few seconds, then the file is refused.
TEST_F(InPlace, ALockedDirectoryIsWaitedForThenRefused) {
  write("a.txt", "a  \r\n");
  const int directory = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  ASSERT_EQ(::flock(directory, LOCK_EX), 0);
  const Result r = shell("\"$TEXT\" --in-place -t a.txt");
  ::close(directory);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "text: a.txt: skipped: another run is converting files beside it\n");
  EXPECT_EQ(read("a.txt"), "a  \r\n");
  EXPECT_EQ(shell("\"$TEXT\" --in-place -t a.txt").status, 0);
}

// What a run that crashed before its commit left (a temporary file under a name of its own, on
// a file system without unnamed files) is removed by the next run, which holds the lock.
TEST_F(InPlace, ANextRunRemovesWhatACrashedRunLeft) {
  write("a.txt", "a  \r\n");
  write(".text-in-place-0123456789abcdef.tmp", "half a file");
  write(".text-in-place-not-ours.tmp", "a file of the user's");
  EXPECT_EQ(shell("\"$TEXT\" --in-place -t a.txt").status, 0);
  EXPECT_EQ(read("a.txt"), "a\r\n\x1a");
  EXPECT_EQ(leftovers({"a.txt", ".text-in-place-not-ours.tmp"}), "");
}

TEST_F(InPlace, RefusesWhatIsNoFile) {
  ::mkfifo((dir_ / "fifo").c_str(), 0644);
  fs::create_directory(dir_ / "sub");
  const Result r = shell("\"$TEXT\" --in-place -t fifo sub NUL missing.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "text: fifo: skipped: a FIFO\n"
            "text: sub: skipped: a directory\n"
            "text: NUL: skipped: a device name, not a file\n"
            "text: missing.txt: No such file or directory\n");
  const Result usage = shell("\"$TEXT\" --in-place -ft a.txt");
  EXPECT_EQ(usage.status, 2);
}

}  // namespace
