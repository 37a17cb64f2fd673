#include "gathering_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "fake_steps.h"
#include "fake_storage.h"
#include "merge_file.h"
#include "test_support.h"

namespace mergeloom {
namespace {

using testing_support::NamedByWhat;
using testing_support::pattern;
using testing_support::zeros;

constexpr char kMark = '\x1a';

// The merge file's blocks gathered: appends onto an earlier merge file (or a new one), in one of
// three ways: block by block, gathered with a batch written after every `every` appends, or
// gathered and left to the close.
struct Gathering {
  const char* what;
  std::string old_file;
  std::vector<std::string> appends;
};
void PrintTo(const Gathering& c, std::ostream* os) {
  *os << c.what;
}

class MergeFileGathering : public testing::TestWithParam<Gathering> {
 protected:
  std::string write_with(int every, std::uint64_t& writes) {
    const Gathering& c = GetParam();
    FakeStorage disk;
    if (!c.old_file.empty()) disk.put_file("T.WP", c.old_file);
    Drives drives(disk);
    MergeFile merge = MergeFile::open_for_append(drives, "B:T.WP");
    if (every > 0) merge.blocks().start_gathering(2);
    int count = 0;
    for (const std::string& bytes : c.appends) {
      merge.append(bytes);
      if (every > 0 && ++count % every == 0) {
        EXPECT_EQ(merge.blocks().write_kept(), 0);
      }
    }
    merge.close();
    writes = disk.calls(FakeStorage::Call::kWriteAt);
    return disk.file("T.WP");
  }
};

TEST_P(MergeFileGathering, GivesTheBytesOfBlockByBlockWriting) {
  std::uint64_t one_by_one = 0;
  const std::string expected = write_with(0, one_by_one);
  for (int every : {1, 2, 100}) {
    std::uint64_t gathered = 0;
    EXPECT_EQ(write_with(every, gathered), expected) << "every " << every;
    EXPECT_LE(gathered, one_by_one) << "every " << every;
  }
  std::uint64_t at_close = 0;
  write_with(100, at_close);
  // The gathered blocks, the block in hand when the mark starts the next, the final block.
  EXPECT_LE(at_close, 3u);
}

// The position taken while gathering is where block-by-block writing stands: a writer that
// stops gathering there goes on block by block with the same bytes.
TEST_P(MergeFileGathering, ItsPositionIsTheBlockBuffer) {
  const Gathering& c = GetParam();
  FakeStorage disk;
  FakeStorage other_disk;
  if (!c.old_file.empty()) {
    disk.put_file("T.WP", c.old_file);
    other_disk.put_file("T.WP", c.old_file);
  }
  Drives drives(disk);
  Drives other_drives(other_disk);
  MergeFile one = MergeFile::open_for_append(drives, "B:T.WP");
  MergeFile gathered = MergeFile::open_for_append(other_drives, "B:T.WP");
  gathered.blocks().start_gathering(4);
  for (const std::string& bytes : c.appends) {
    one.append(bytes);
    gathered.append(bytes);
    const MergeFile::Position a = one.position();
    const MergeFile::Position b = gathered.position();
    EXPECT_EQ(a.block_number, b.block_number);
    EXPECT_EQ(a.used, b.used);
    EXPECT_EQ(a.block, b.block);
  }
}

INSTANTIATE_TEST_SUITE_P(
    MergeFileGathering, MergeFileGathering,
    testing::Values(
        Gathering{"a new file, less than a block", "", {"SMITH", "\x12\n", "\x05\n"}},
        Gathering{"a new file, blocks filled exactly",
                  "",
                  {pattern(128), pattern(128, 'A'), pattern(256)}},
        Gathering{"appends across blocks",
                  "",
                  {pattern(50), pattern(300, 'A'), "", pattern(78), pattern(1)}},
        Gathering{
            "over an old mark", "OLD" + (kMark + zeros(124)), {pattern(200), pattern(127, 'A')}},
        Gathering{"after a full old block", pattern(128, 'A'), {pattern(129), pattern(255, 'A')}},
        Gathering{"an append of many blocks", "AB", {pattern(1000), pattern(3)}}),
    NamedByWhat());

// A gathered write that fails at some byte (once, or for good as a full disk does) goes back to
// where its blocks began and runs the same appends again block by block: the failure comes at
// the append that fills the block holding that byte, as writing block by block gives it, the
// blocks the failed write put on the file are not written again, and repeating the failed
// append ends with the same file.
struct FailingByte {
  const char* what;
  std::uint64_t spot;  // the byte of the file that fails
};
void PrintTo(const FailingByte& c, std::ostream* os) {
  *os << c.what;
}

class MergeFileGatheringFault : public testing::TestWithParam<FailingByte> {
 protected:
  struct Outcome {
    std::vector<StepLog::Failure> failures;
    std::string file;
    std::uint64_t writes = 0;
  };
  // The appends run as steps numbered by their place; a failed one is repeated once the fault is
  // cleared. With `spot` 0 nothing fails.
  static Outcome run(bool gathered, std::uint64_t spot, int error, bool once) {
    const std::vector<std::string> appends = {pattern(50), pattern(300, 'A'), pattern(78),
                                              pattern(1),  pattern(255, 'A'), pattern(128),
                                              pattern(40)};
    FakeStorage disk;
    disk.put_file("T.WP", "OLD" + (kMark + zeros(124)));
    Drives drives(disk);
    MergeFile merge = MergeFile::open_for_append(drives, "B:T.WP");
    if (spot != 0) disk.fail_writes_at("T.WP", spot, error, once);
    RepeatingSteps steps([&disk] { disk.clear_faults(); });
    bool block_by_block = !gathered;
    if (gathered) {
      merge.blocks().start_gathering(8);
      const MergeFile::Position start = merge.position();
      for (const std::string& bytes : appends) merge.append(bytes);
      block_by_block = merge.blocks().write_kept() != 0;
      if (block_by_block) {
        merge.blocks().hand_over_again();
        merge.go_back_to(start);
      } else {
        merge.blocks().stop_gathering();
      }
    }
    for (std::size_t i = 0; i < appends.size() && block_by_block; ++i) {
      steps.run(static_cast<int>(i), [&] { merge.append(appends[i]); });
    }
    steps.run(2178, [&] { merge.close(); });
    return Outcome{steps.failures(), disk.file("T.WP"), disk.calls(FakeStorage::Call::kWriteAt)};
  }
};

TEST_P(MergeFileGatheringFault, AFailedWriteReplayedFailsAtTheAppendOfItsBlock) {
  const std::uint64_t spot = GetParam().spot;
  const Outcome unbroken = run(false, 0, 0, true);
  ASSERT_EQ(unbroken.file.size(), 7 * kBlockSize);
  for (int error : {ENOSPC, EIO}) {
    for (bool once : {true, false}) {
      const Outcome one_by_one = run(false, spot, error, once);
      const Outcome gathered = run(true, spot, error, once);
      const std::string what = "error " + std::to_string(error) + (once ? " once" : "");
      ASSERT_EQ(one_by_one.failures.size(), 1u) << what;
      EXPECT_EQ(gathered.failures, one_by_one.failures) << what;
      EXPECT_EQ(gathered.file, unbroken.file) << what;
      EXPECT_EQ(one_by_one.file, unbroken.file) << what;
      // The gathered write; then no write for the blocks it put on the file, nor for the one it
      // failed at (the failure comes back without one), and one write for each block after,
      // where writing block by block wrote every block and tried the failing one.
      if (spot < 6 * kBlockSize) {
        EXPECT_EQ(gathered.writes, one_by_one.writes - spot / kBlockSize) << what;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    MergeFileGatheringFault, MergeFileGatheringFault,
    testing::Values(FailingByte{"inside the first block", 3}, FailingByte{"a block start", 128},
                    FailingByte{"inside a middle block", 300},
                    FailingByte{"another block start", 512},
                    FailingByte{"inside the last gathered block", 700},
                    FailingByte{"the final block, which the close writes", 6 * 128 + 5}),
    NamedByWhat());

}  // namespace
}  // namespace mergeloom
