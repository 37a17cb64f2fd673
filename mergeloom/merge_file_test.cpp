#include "merge_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "dos_error.h"
#include "fake_steps.h"
#include "fake_storage.h"
#include "test_support.h"

namespace mergeloom {
namespace {

using testing_support::NamedByWhat;
using testing_support::pattern;
using testing_support::zeros;

constexpr char kMark = '\x1a';

class MergeFileTest : public ::testing::Test {
 protected:
  std::string write(const std::vector<std::string>& appends) {
    MergeFile merge = MergeFile::open_for_append(drives, "B:T.WP");
    for (const std::string& bytes : appends) merge.append(bytes);
    merge.close();
    EXPECT_FALSE(merge.is_open());
    EXPECT_EQ(storage.open_handles(), 0);
    return storage.file("T.WP");
  }

  FakeStorage storage;
  Drives drives{storage};
};

TEST_F(MergeFileTest, NothingWrittenGivesOneBlockWithTheMark) {
  EXPECT_EQ(write({}), kMark + zeros(127));
}

struct BlocksCase {
  const char* what;
  std::vector<std::string> appends;
  std::string file;
};
void PrintTo(const BlocksCase& c, std::ostream* os) {
  *os << c.what;
}

std::vector<BlocksCase> blocks_cases() {
  const std::string first = pattern(128, 'A');
  const std::string block0 = pattern(100) + pattern(100, 'A').substr(0, 28);
  const std::string two_blocks = block0 + pattern(100, 'A').substr(28) + kMark + block0.substr(73);
  return {
      {"a record in part of a block",
       {"SMITH", "\x12\n", "\x12\n\x05\n"},
       "SMITH\x12\n\x12\n\x05\n" + (kMark + zeros(116))},
      {"the mark as the last byte of a block", {pattern(127)}, pattern(127) + kMark},
      // Exactly one block: the mark starts the next block, over the first block's bytes.
      {"exactly one block", {first}, first + kMark + first.substr(1)},
      {"two blocks", {pattern(100), pattern(100, 'A')}, two_blocks},
  };
}

class MergeFileBlocks : public MergeFileTest, public testing::WithParamInterface<BlocksCase> {};

TEST_P(MergeFileBlocks, CarryTheStaleBytesOfTheBlockBefore) {
  const BlocksCase& c = GetParam();
  const std::string file = write(c.appends);
  EXPECT_EQ(file.size() % kBlockSize, 0u);
  EXPECT_EQ(file, c.file);
}

INSTANTIATE_TEST_SUITE_P(MergeFileTest, MergeFileBlocks, testing::ValuesIn(blocks_cases()),
                         NamedByWhat());

struct AppendCase {
  const char* what;
  std::string old_file;
  std::string result;
};
void PrintTo(const AppendCase& c, std::ostream* os) {
  *os << c.what;
}

std::vector<AppendCase> append_cases() {
  const std::string block = pattern(128);
  return {
      {"empty file", "", "XY" + (kMark + zeros(125))},
      {"over the old mark", "AB" + (kMark + zeros(125)), "ABXY" + (kMark + zeros(123))},
      {"the first of two marks",
       "A\x1a"
       "B\x1a" +
           zeros(124),
       "AXY\x1a" + zeros(124)},
      {"after the last byte", "ABC", "ABCXY" + (kMark + zeros(122))},
      {"no mark in a part block", block + "AB", block + "ABXY" + (kMark + zeros(123))},
      {"a mark of an earlier block is not used", "A\x1a" + block.substr(2) + "CD",
       "A\x1a" + block.substr(2) + "CDXY" + (kMark + zeros(123))},
      {"a full last block: the next starts from zero bytes", block,
       block + "XY" + (kMark + zeros(125))},
  };
}

class MergeFileAppend : public MergeFileTest, public testing::WithParamInterface<AppendCase> {};

TEST_P(MergeFileAppend, ContinuesAtTheFirstMarkOfTheLastBlock) {
  const AppendCase& c = GetParam();
  storage.put_file("t.wp", c.old_file);
  MergeFile merge = MergeFile::open_for_append(drives, "B:T.WP");
  merge.append("XY");
  merge.close();
  EXPECT_EQ(storage.file("t.wp"), c.result) << c.what;
  EXPECT_FALSE(storage.has_file("T.WP")) << c.what;
}

INSTANTIATE_TEST_SUITE_P(MergeFileTest, MergeFileAppend, testing::ValuesIn(append_cases()),
                         NamedByWhat());

TEST_F(MergeFileTest, OpenFailures) {
  storage.set_read_only(true);
  EXPECT_THROW(MergeFile::open_for_append(drives, "B:T.WP"), DosError);
  storage.set_read_only(false);
  try {
    MergeFile::open_for_append(drives, "B:T*.WP");
    ADD_FAILURE();
  } catch (const DosError& e) {
    EXPECT_EQ(e.number, kBadFileName);
  }
}

struct RepeatedFault {
  const char* what;
  int host_error;
};
void PrintTo(const RepeatedFault& fault, std::ostream* os) {
  *os << fault.what;
}

class MergeFileRepeats : public testing::TestWithParam<RepeatedFault> {};

// Whichever disk call fails (once), repeating the failed append or close writes each byte once:
// the file ends as from an unbroken run.
TEST_P(MergeFileRepeats, ARepeatedAppendOrCloseWritesEachByteOnce) {
  const int error = GetParam().host_error;
  const std::vector<std::string> appends = {
      pattern(50), pattern(300, 'A'), "", pattern(78), pattern(1), pattern(255, 'A'), pattern(128)};
  // Appends to an earlier merge file with the disk call numbered `n` failing once.
  const auto run = [&](std::uint64_t n, int error, int& fired) {
    FakeStorage disk;
    disk.put_file("T.WP", "OLD" + (kMark + zeros(124)));
    if (n != 0) disk.fail_call(n, error);
    Drives drives(disk);
    StepLog steps(true);
    std::optional<MergeFile> merge;
    steps.run(2040, [&] { merge = MergeFile::open_for_append(drives, "B:T.WP"); });
    for (const std::string& bytes : appends) steps.run(2240, [&] { merge->append(bytes); });
    steps.run(2178, [&] { merge->close(); });
    fired = disk.faults_fired();
    EXPECT_EQ(disk.open_handles(), 0);
    return disk.file("T.WP");
  };
  int fired = 0;
  const std::string unbroken = run(0, 0, fired);
  ASSERT_EQ(unbroken.substr(0, 53), "OLD" + pattern(50));
  ASSERT_EQ(unbroken.size() % kBlockSize, 0u);
  for (std::uint64_t n = 1;; ++n) {
    EXPECT_EQ(run(n, error, fired), unbroken) << "error " << error << " at call " << n;
    if (fired == 0) break;
  }
}

INSTANTIATE_TEST_SUITE_P(MergeFileFaults, MergeFileRepeats,
                         testing::Values(RepeatedFault{"disk full", ENOSPC},
                                         RepeatedFault{"write-protected", EROFS},
                                         RepeatedFault{"not ready", ENXIO},
                                         RepeatedFault{"media error", EIO}),
                         NamedByWhat());

TEST_F(MergeFileTest, AFailedWriteLeavesTheFileAsItWasAndTheWriterOpen) {
  MergeFile merge = MergeFile::open_for_append(drives, "B:T.WP");
  merge.append(pattern(128));
  storage.fail_next(FakeStorage::Call::kWriteAt, ENOSPC);
  EXPECT_THROW(merge.append("X"), DosError);
  EXPECT_EQ(storage.file("T.WP"), "");
  EXPECT_TRUE(merge.is_open());
  storage.fail_next(FakeStorage::Call::kWriteAt, ENOSPC);
  EXPECT_THROW(merge.close(), DosError);
  EXPECT_TRUE(merge.is_open());
  merge.close();
  merge.close();  // once closed, a close does nothing
  EXPECT_EQ(storage.file("T.WP"), pattern(128) + kMark + pattern(128).substr(1));
}

// An append whose block write fails leaves the buffer as it was, stale bytes included: when the
// program then ends (the close without a repeat), the file is that of the run without the
// append. The failing append starts at the buffer's start, middle or end, and reaches one, two
// or three blocks; its first or its second block write fails.
struct FailedAppendCase {
  std::size_t used;    // bytes in the buffer when the append starts (128: full, not yet written)
  std::size_t length;  // the append that fails
  int failing_write;   // which of its block writes fails
};
void PrintTo(const FailedAppendCase& c, std::ostream* os) {
  *os << c.length << " bytes from " << c.used << ", write " << c.failing_write << " failing";
}

class MergeFileFailedAppend : public testing::TestWithParam<FailedAppendCase> {};

TEST_P(MergeFileFailedAppend, LeavesTheBufferForTheClose) {
  const FailedAppendCase& c = GetParam();
  const auto run = [](const FailedAppendCase& c, bool with_failing_append) {
    FakeStorage disk;
    Drives drives(disk);
    MergeFile merge = MergeFile::open_for_append(drives, "B:T.WP");
    merge.append(pattern(300, 'A'));  // the buffer's bytes beyond `used` are stale from here on
    merge.append(pattern(c.used + 84, 'a'));
    if (with_failing_append) {
      disk.fail_call(disk.calls() + c.failing_write, ENOSPC);
      EXPECT_THROW(merge.append(pattern(c.length, '0')), DosError);
      EXPECT_EQ(disk.faults_fired(), 1);
    }
    merge.close();
    return disk.file("T.WP");
  };
  EXPECT_EQ(run(c, true), run(c, false))
      << c.length << " bytes from " << c.used << ", write " << c.failing_write << " failing";
}

INSTANTIATE_TEST_SUITE_P(MergeFileFaults, MergeFileFailedAppend,
                         testing::Values(FailedAppendCase{128, 1, 1}, FailedAppendCase{128, 129, 2},
                                         FailedAppendCase{128, 300, 2}, FailedAppendCase{44, 85, 1},
                                         FailedAppendCase{44, 213, 2}, FailedAppendCase{44, 255, 2},
                                         FailedAppendCase{1, 128, 1}, FailedAppendCase{1, 255, 1},
                                         FailedAppendCase{1, 256, 2}, FailedAppendCase{100, 29, 1},
                                         FailedAppendCase{100, 300, 2}),
                         [](const testing::TestParamInfo<FailedAppendCase>& info) {
                           const FailedAppendCase& c = info.param;
                           return std::to_string(c.length) + "BytesFrom" + std::to_string(c.used) +
                                  "_Write" + std::to_string(c.failing_write) + "Failing";
                         });

// The merge file that `appends` give when appended to `old` with nothing failing.
std::string unbroken_file(const std::string& old, const std::vector<std::string>& appends) {
  FakeStorage disk;
  disk.put_file("T.WP", old);
  Drives drives(disk);
  MergeFile merge = MergeFile::open_for_append(drives, "B:T.WP");
  for (const std::string& bytes : appends) merge.append(bytes);
  merge.close();
  return disk.file("T.WP");
}

// The close brings the file onto the disk: one sync, after the final block.
TEST_F(MergeFileTest, TheCloseSyncsTheFileOnceAfterItsFinalBlock) {
  const std::string file = write({pattern(300)});
  EXPECT_EQ(storage.calls(FakeStorage::Call::kSync), 1u);
  EXPECT_EQ(storage.on_disk("T.WP"), file);
}

struct FailedCloseCase {
  const char* what;
  FakeStorage::Call call;
  int host_error;
  int number;
};
void PrintTo(const FailedCloseCase& c, std::ostream* os) {
  *os << c.what;
}

class MergeFileFailedClose : public MergeFileTest,
                             public testing::WithParamInterface<FailedCloseCase> {};

// A close that fails raises the host's failure with the converter's number and leaves the
// writer open; the repeat gives the whole file, on the disk too (after a failed sync the host
// has let go of the bytes it could not write, so the repeat must write them again).
TEST_P(MergeFileFailedClose, RaisesItsErrorAndItsRepeatLeavesTheWholeFileOnTheDisk) {
  const FailedCloseCase& c = GetParam();
  const std::vector<std::string> appends = {pattern(297), pattern(40, 'A')};
  const std::string unbroken = unbroken_file("OLD", appends);
  storage.put_file("T.WP", "OLD");
  MergeFile merge = MergeFile::open_for_append(drives, "B:T.WP");
  for (const std::string& bytes : appends) merge.append(bytes);
  storage.fail_next(c.call, c.host_error);
  EXPECT_EQ(testing_support::error_of([&] { merge.close(); }), c.number)
      << "errno " << c.host_error;
  EXPECT_TRUE(merge.is_open());
  merge.close();
  EXPECT_EQ(storage.file("T.WP"), unbroken) << "errno " << c.host_error;
  EXPECT_EQ(storage.on_disk("T.WP"), storage.file("T.WP")) << "errno " << c.host_error;
  EXPECT_EQ(storage.open_handles(), 0);
}

using Call = FakeStorage::Call;
INSTANTIATE_TEST_SUITE_P(
    MergeFileTest, MergeFileFailedClose,
    testing::Values(FailedCloseCase{"sync ENOSPC", Call::kSync, ENOSPC, kDiskFull},
                    FailedCloseCase{"sync EDQUOT", Call::kSync, EDQUOT, kDiskFull},
                    FailedCloseCase{"sync EIO", Call::kSync, EIO, kDiskMediaError},
                    FailedCloseCase{"sync EROFS", Call::kSync, EROFS, kDiskWriteProtect},
                    FailedCloseCase{"close ENOSPC", Call::kClose, ENOSPC, kDiskFull},
                    FailedCloseCase{"close EIO", Call::kClose, EIO, kDiskMediaError},
                    FailedCloseCase{"close ENXIO", Call::kClose, ENXIO, kDiskNotReady},
                    FailedCloseCase{"link count EIO", Call::kLinkCount, EIO, kDiskMediaError}),
    NamedByWhat());

struct LostNameCase {
  const char* what;
  std::string found_there;  // a file put at the path before the last repeat, or ""
};
void PrintTo(const LostNameCase& c, std::ostream* os) {
  *os << c.what;
}

class MergeFileLostName : public testing::TestWithParam<LostNameCase> {};

// The directory of the merge file removed while it is open: the close finds the file without a
// name (71, as a drive that is not ready) and keeps trying while the directory is missing; once
// it is back, the repeat writes the file anew at its path from what the open file holds,
// replacing whatever lies there.
TEST_P(MergeFileLostName, IsNotReadyThenWrittenAnewAtItsPath) {
  const LostNameCase& c = GetParam();
  const std::string old = "OLD" + (kMark + zeros(124));
  FakeStorage disk;
  disk.put_file("out/T.WP", old);
  Drives drives(disk);
  drives.map_drive('B', "out");
  MergeFile merge = MergeFile::open_for_append(drives, "B:T.WP");
  merge.append(pattern(300));
  disk.remove_directory("out");
  merge.append(pattern(40, 'A'));
  EXPECT_EQ(testing_support::error_of([&] { merge.close(); }), kDiskNotReady) << c.what;
  EXPECT_EQ(testing_support::error_of([&] { merge.close(); }), kDiskNotReady) << c.what;
  disk.add_directory("out");
  if (!c.found_there.empty()) disk.put_file("out/T.WP", c.found_there);
  merge.close();
  EXPECT_FALSE(merge.is_open()) << c.what;

  EXPECT_EQ(disk.file("out/T.WP"), unbroken_file(old, {pattern(300), pattern(40, 'A')})) << c.what;
  EXPECT_EQ(disk.on_disk("out/T.WP"), disk.file("out/T.WP")) << c.what;
  EXPECT_EQ(disk.open_handles(), 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(MergeFileLostName, MergeFileLostName,
                         testing::Values(LostNameCase{"the directory made again", ""},
                                         LostNameCase{"a longer file put there meanwhile",
                                                      std::string(1000, 'z')}),
                         NamedByWhat());

}  // namespace
}  // namespace mergeloom
