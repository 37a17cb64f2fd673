// The real program in scripted mode against real faults of the host's disk: a disk that fills
// during the conversion, the output directory removed at a dialog, a read-only disk, a drive
// whose directory is missing, a missing header.
// Each fault is answered by its dialog, the cause is put right, and the conversion must then give
// exactly the merge file of an unbroken run. In batch mode, where nobody answers a dialog, the
// same faults fail the database and leave no output half-written. The disks are tmpfs mounts in
// a mount namespace of the test process's own (inside a user namespace where it is not root), so
// they need no root and leave nothing behind; where the kernel refuses the namespaces, the tests
// that mount skip.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "child_program.h"
#include "mount_namespace.h"

namespace mergeloom {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr std::string_view kDiskFull = "Insufficient disk space.  Please correct and then . . .";
constexpr std::string_view kWriteProtect =
    "Disk is write-protected.  Please correct and then . . .";
constexpr std::string_view kNotReady =
    "Disk is not ready (door open?).  Please correct and then . . .";
constexpr std::string_view kResume = "     Press any key to resume.";

// The keys up to the conversion of a database on drive A into drive B: title, instructions, the
// name, the two drives, the field listing.
std::string keys_for(std::string_view name) {
  return "\r\r" + std::string(name) + "\rA\rB\r\r";
}

std::vector<std::string> rows_of(const std::string& printout) {
  std::vector<std::string> rows;
  std::size_t start = 0;
  for (std::size_t end; (end = printout.find('\n', start)) != std::string::npos; start = end + 1) {
    rows.push_back(printout.substr(start, end - start));
  }
  return rows;
}

// The row of a resume dialog's message: three empty rows before it and the resume line after.
int dialog_row(const std::string& printout, std::string_view message) {
  const auto rows = rows_of(printout);
  for (std::size_t i = 3; i + 1 < rows.size(); ++i) {
    if (rows[i] == message && rows[i + 1] == kResume && rows[i - 1].empty() &&
        rows[i - 2].empty() && rows[i - 3].empty()) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// The private mount namespace, entered once before the first test while the process has one
// thread; what stood in the way, if it could not be entered.
class PrivateMounts : public testing::Environment {
 public:
  void SetUp() override { problem_ = enter_private_mount_namespace(); }
  static const std::string& problem() { return problem_; }

 private:
  static inline std::string problem_ = "not entered";
};
testing::Environment* const kPrivateMounts = testing::AddGlobalTestEnvironment(new PrivateMounts);

// A tmpfs mounted on a directory for the length of a test, in the private mount namespace only:
// without one it mounts nothing, so that no test mounts on the host.
class Tmpfs {
 public:
  Tmpfs(const fs::path& directory, const std::string& options) : directory_(directory) {
    if (!PrivateMounts::problem().empty()) {
      error_ = "the kernel gives this process no private mount namespace (" +
               PrivateMounts::problem() + ")";
      return;
    }
    mounted_ = ::mount("tmpfs", directory.c_str(), "tmpfs", 0, options.c_str()) == 0;
    error_ = mounted_ ? "" : std::strerror(errno);
  }
  ~Tmpfs() {
    if (mounted_) ::umount2(directory_.c_str(), MNT_DETACH);
  }
  Tmpfs(const Tmpfs&) = delete;
  Tmpfs& operator=(const Tmpfs&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  bool remount(unsigned long flags, const std::string& options) const {
    return ::mount("tmpfs", directory_.c_str(), "tmpfs", MS_REMOUNT | flags, options.c_str()) == 0;
  }

 private:
  fs::path directory_;
  bool mounted_ = false;
  std::string error_;
};

#define SKIP_UNLESS_MOUNTED(tmpfs)                                                               \
  do {                                                                                           \
    if (!(tmpfs).mounted()) GTEST_SKIP() << "mounting a tmpfs was refused: " << (tmpfs).error(); \
  } while (false)

std::vector<std::string> program(const TempDir& data, const fs::path& output) {
  return {MERGELOOM_BINARY, "--drive", "A=" + data.path().string(), "--drive",
          "B=" + output.string()};
}

bool ends_completed(ChildProgram& program) {
  return program.finish() == 0 && program.out.find("is now completed.") != std::string::npos;
}

// The field whose step fills the block that starts at `block_start` of a merge file: the block
// is written when the byte after it comes, and that byte belongs to the field's line or to the
// record mark after the field.
std::string field_filling_block_at(const std::string& merge, std::size_t block_start) {
  const std::size_t next = block_start + 128;
  const auto line_at = [&](std::size_t byte) {
    const std::size_t end_before = merge.rfind('\n', byte - 1);
    return end_before == std::string::npos ? 0 : end_before + 1;
  };
  std::size_t line = line_at(next);
  if (merge[line] == '\x05') line = line_at(line - 1);
  return merge.substr(line, merge.find('\x12', line) - line);
}

// The whole conversion is one batch of blocks (the output is shorter than a batch), so the disk
// fills in the middle of it; the dialog comes at the field whose step fills the block that found
// no room, as when each block is written when it fills.
TEST(RealFaults, ADiskThatFillsDuringTheConversionResumesWithEveryByteOnce) {
  TempDir data, unbroken, output;
  write_big_database(data.path());
  Tmpfs disk(output.path(), "size=16k");
  SKIP_UNLESS_MOUNTED(disk);
  const auto reference = run_program(program(data, unbroken.path()), keys_for("BIG"));
  ASSERT_EQ(reference.status, 0);
  const std::string expected = read_file(unbroken / "BIG.WP");
  ASSERT_GT(expected.size(), 32u * 1024) << "the merge file must not fit on the small disk";

  ChildProgram run(program(data, output.path()));
  run.send(keys_for("BIG"));
  ASSERT_TRUE(run.wait_for_printout(kDiskFull)) << run.out;
  const int row = dialog_row(run.last_printout(), kDiskFull);
  ASSERT_GE(row, 4) << run.last_printout();
  const std::string echoed = rows_of(run.last_printout())[row - 4];
  EXPECT_TRUE(echoed.starts_with("Person ") || echoed.starts_with("Springfield") ||
              echoed.starts_with("note") || echoed.empty())
      << "the dialog stands below the echoed fields:\n"
      << run.last_printout();
  const std::size_t on_disk = fs::file_size(output / "BIG.WP");  // what fitted
  ASSERT_EQ(on_disk % 128, 0u);
  ASSERT_GT(on_disk, 0u);
  ASSERT_LT(on_disk + 128, expected.size());
  EXPECT_EQ(expected.substr(0, on_disk), read_file(output / "BIG.WP"));
  EXPECT_EQ(echoed, field_filling_block_at(expected, on_disk)) << run.last_printout();

  ASSERT_TRUE(disk.remount(0, "size=1m"));
  run.send("x");
  ASSERT_TRUE(ends_completed(run)) << run.out;
  EXPECT_TRUE(read_file(output / "BIG.WP") == expected)
      << "merge file differs from an unbroken run";
}

// The output directory removed while the disk-full dialog waits: the conversion goes on into the
// open file, which no directory names any more; its close is the not-ready dialog, and once the
// directory is back the file is written anew there with every byte.
TEST(RealFaults, AnOutputDirectoryRemovedAtADialogGetsTheWholeFileBack) {
  TempDir data, unbroken, output;
  write_big_database(data.path());
  Tmpfs disk(output.path(), "size=16k");
  SKIP_UNLESS_MOUNTED(disk);
  const fs::path directory = output / "merge";
  fs::create_directory(directory);
  const auto reference = run_program(program(data, unbroken.path()), keys_for("BIG"));
  ASSERT_EQ(reference.status, 0);
  const std::string expected = read_file(unbroken / "BIG.WP");

  ChildProgram run(program(data, directory));
  run.send(keys_for("BIG"));
  ASSERT_TRUE(run.wait_for_printout(kDiskFull)) << run.out;
  fs::remove_all(directory);
  ASSERT_TRUE(disk.remount(0, "size=1m"));
  run.send("x");
  ASSERT_TRUE(run.wait_for_printout(kNotReady)) << run.out;
  EXPECT_GE(dialog_row(run.last_printout(), kNotReady), 3) << run.last_printout();
  EXPECT_FALSE(fs::exists(directory));

  fs::create_directory(directory);
  run.send("x");
  ASSERT_EQ(run.finish(), 0);  // the completion report came before the close, and scrolled away
  EXPECT_EQ(run.out.find("*Break*"), std::string::npos);
  EXPECT_TRUE(read_file(directory / "BIG.WP") == expected)
      << "merge file differs from an unbroken run";
}

TEST(RealFaults, AReadOnlyDiskAtTheOpenOfTheMergeFileResumesOnceWritable) {
  TempDir data, output;
  copy_sample(data.path());
  Tmpfs disk(output.path(), "size=1m");
  SKIP_UNLESS_MOUNTED(disk);
  ASSERT_TRUE(disk.remount(MS_RDONLY, ""));

  ChildProgram run(program(data, output.path()));
  run.send(keys_for("SAMPLE"));
  ASSERT_TRUE(run.wait_for_printout(kWriteProtect)) << run.out;
  EXPECT_GE(dialog_row(run.last_printout(), kWriteProtect), 3) << run.last_printout();
  EXPECT_FALSE(fs::exists(output / "SAMPLE.WP"));

  ASSERT_TRUE(disk.remount(0, ""));
  run.send("x");
  ASSERT_TRUE(ends_completed(run)) << run.out;
  EXPECT_EQ(read_file(output / "SAMPLE.WP"), read_file(kExamples / "expected" / "SAMPLE.WP"));
}

TEST(RealFaults, ADriveWhoseDirectoryIsMissingResumesOnceItIsMade) {
  TempDir data, output;
  copy_sample(data.path());
  const fs::path missing = output / "not yet";

  ChildProgram run(program(data, missing));
  run.send(keys_for("SAMPLE"));
  ASSERT_TRUE(run.wait_for_printout(kNotReady)) << run.out;
  EXPECT_GE(dialog_row(run.last_printout(), kNotReady), 3) << run.last_printout();

  fs::create_directory(missing);
  run.send(" ");
  ASSERT_TRUE(ends_completed(run)) << run.out;
  EXPECT_EQ(read_file(missing / "SAMPLE.WP"), read_file(kExamples / "expected" / "SAMPLE.WP"));
}

TEST(RealFaults, AMissingHeaderPutInPlaceThenResumedWithR) {
  TempDir data, output;
  fs::copy_file(kExamples / "SAMPLE.DTA", data / "SAMPLE.DTA");

  ChildProgram run(program(data, output.path()));
  run.send("\r\rSAMPLE\rA\rB\r");
  ASSERT_TRUE(run.wait_for_printout("The file A:SAMPLE.HDR was not found.")) << run.out;
  EXPECT_NE(run.last_printout().find("Do you wish to revise the (D)rive, (F)ilename"),
            std::string::npos);

  fs::copy_file(kExamples / "SAMPLE.HDR", data / "sample.hdr");  // found whatever its case
  run.send("R");
  ASSERT_TRUE(run.wait_for_printout("For your information, the following fields and lengths"));
  run.send("\r");
  ASSERT_TRUE(ends_completed(run)) << run.out;
  EXPECT_EQ(read_file(output / "SAMPLE.WP"), read_file(kExamples / "expected" / "SAMPLE.WP"));
}

std::vector<std::string> batch_into(const fs::path& output, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(),
                   {MERGELOOM_BINARY, "--batch", "--output-dir", output.string()});
  return arguments;
}

std::vector<std::string> names_in(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST(RealFaults, BatchOnAFullDiskLeavesNoPartialFileAndAnAppendTargetUntouched) {
  TempDir data, output;
  write_big_database(data.path());
  Tmpfs disk(output.path(), "size=16k");
  SKIP_UNLESS_MOUNTED(disk);

  const auto fresh = run_program(batch_into(output.path(), {(data / "BIG").string()}), "");
  EXPECT_EQ(fresh.status, 1);
  EXPECT_EQ(fresh.err, "mergeloom: " + (output / "BIG.WP").string() +
                           ": No space left on device (error 61)\n");
  EXPECT_TRUE(names_in(output.path()).empty());

  const std::string old = read_file(kExamples / "expected" / "SAMPLE.WP");
  write_file(output / "BIG.WP", old);
  const auto append =
      run_program(batch_into(output.path(), {"--append", (data / "BIG").string()}), "");
  EXPECT_EQ(append.status, 1);
  EXPECT_NE(append.err.find("No space left on device (error 61)"), std::string::npos) << append.err;
  EXPECT_EQ(read_file(output / "BIG.WP"), old);
  EXPECT_EQ(names_in(output.path()), std::vector<std::string>{"BIG.WP"});
}

class RealFaultsBatchOption : public testing::TestWithParam<std::string> {};

TEST_P(RealFaultsBatchOption, BatchIntoAReadOnlyDiskChangesNothing) {
  const std::string option = GetParam();
  TempDir data, output;
  copy_sample(data.path());
  Tmpfs disk(output.path(), "size=1m");
  SKIP_UNLESS_MOUNTED(disk);
  write_file(output / "OLD.WP", "old");
  fs::copy_file(kExamples / "SAMPLE.HDR", data / "OLD.HDR");
  fs::copy_file(kExamples / "SAMPLE.DTA", data / "OLD.DTA");
  ASSERT_TRUE(disk.remount(MS_RDONLY, ""));

  const auto result = run_program(
      batch_into(output.path(), {option, (data / "SAMPLE").string(), (data / "OLD").string()}), "");
  EXPECT_EQ(result.status, 1) << option;
  EXPECT_EQ(result.err, "mergeloom: " + (output / "SAMPLE.WP").string() +
                            ": Read-only file system (error 70)\nmergeloom: " +
                            (output / "OLD.WP").string() + ": Read-only file system (error 70)\n")
      << option;
  EXPECT_EQ(read_file(output / "OLD.WP"), "old") << option;
  EXPECT_EQ(names_in(output.path()), std::vector<std::string>{"OLD.WP"}) << option;
}

INSTANTIATE_TEST_SUITE_P(Options, RealFaultsBatchOption, testing::Values("--append", "--replace"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param == "--append" ? std::string("Append")
                                                           : std::string("Replace");
                         });

}  // namespace
}  // namespace mergeloom
