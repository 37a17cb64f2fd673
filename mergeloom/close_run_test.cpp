// The close of the merge file inside whole runs: at the end step (line 2178) a failed sync or
// close reaches its dialog or report and a resume repeats the close; at the handler's end it is
// reported with the handler's line; a merge file whose directory was removed while a dialog
// waited is written anew at its path. Every run must leave the disk holding the whole file.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "exit_status.h"
#include "fake_run.h"

namespace mergeloom {
namespace {

using Call = FakeStorage::Call;

const std::string kListingHeading = "For your information, the following fields and lengths";
const std::string kDiskFull = "Insufficient disk space.  Please correct and then . . .";
const std::string kNotReady = "Disk is not ready (door open?).  Please correct and then . . .";
const std::string kResume = "     Press any key to resume.";
// The keys of the sample run up to the end of the field listing.
const std::string kToTheConversion = kSampleAnswers + "x";
const std::string kWholeRun = new_merge_file(kSampleRecords);

std::string general_report(int number, int line_number) {
  return "Error # " + std::to_string(number) + "  has occurred in line " +
         std::to_string(line_number);
}

// Arms a fault once the header has been read and closed: at the key wait of the field listing.
void after_listing(FakeRun& run, std::function<void()> fault) {
  run.console.when_shown(kListingHeading, std::move(fault));
}

struct CloseCase {
  std::string label;
  Call call;  // the call of the merge file's close that fails
  int host_error;
  std::string shown;  // what a wait or the last screen shows
  std::string keys;   // after the field listing
  int status;         // the exit status
};
void PrintTo(const CloseCase& c, std::ostream* os) {
  *os << c.label;
}

class EndStepClose : public testing::TestWithParam<CloseCase> {};

// The end step closes the data file, then the merge file: a close that fails there is the
// second close after the listing.
TEST_P(EndStepClose, ReachesItsDialogOrReportAndTheFileIsWhole) {
  const CloseCase& c = GetParam();
  FakeRun run;
  run.with_database();
  after_listing(run, [&] { run.storage.fail_next(c.call, c.host_error, c.call == Call::kClose); });
  run.run(kToTheConversion + c.keys);
  EXPECT_EQ(run.storage.faults_fired(), 1);
  EXPECT_EQ(run.status, c.status);
  EXPECT_TRUE(run.shown(c.shown) || run.console.final_screen().find(c.shown) != std::string::npos)
      << run.console.final_screen();
  EXPECT_TRUE(run.console.ended());
  EXPECT_EQ(run.console.keys_left(), 0u);
  EXPECT_EQ(run.merge(), kWholeRun);
  EXPECT_EQ(run.storage.on_disk("out/SALES.WP"), kWholeRun);
  EXPECT_EQ(run.storage.open_handles(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, EndStepClose,
    testing::Values(
        CloseCase{"SyncFindsTheDiskFullThenAKey", Call::kSync, ENOSPC, kDiskFull + "\n" + kResume,
                  "x", kExitCompleted},
        CloseCase{"SyncOverTheQuotaThenAKey", Call::kSync, EDQUOT, kDiskFull, "x", kExitCompleted},
        CloseCase{"CloseFindsTheDiskFullThenAKey", Call::kClose, ENOSPC, kDiskFull, "x",
                  kExitCompleted},
        CloseCase{"CloseOnAWriteProtectedDiskThenAKey", Call::kClose, EROFS,
                  "Disk is write-protected.  Please correct and then . . .", "x", kExitCompleted},
        CloseCase{"CloseOnADriveNotReadyThenAKey", Call::kClose, ENXIO, kNotReady, "x",
                  kExitCompleted},
        CloseCase{"SyncMediaErrorReportedThenTheEndClosesAgain", Call::kSync, EIO,
                  general_report(72, 2178), "x", kExitFailed},
        CloseCase{"CloseMediaErrorReportedThenTheEndClosesAgain", Call::kClose, EIO,
                  general_report(72, 2178), "x", kExitFailed}),
    [](const auto& info) { return info.param.label; });

class HandlersEndClose : public testing::TestWithParam<CloseCase> {};

// After the general report for a failed read of record 1, the handler's end closes the merge
// file; a failure there is named with the handler's line and not handled again.
TEST_P(HandlersEndClose, IsNamedWithTheHandlersLine) {
  const CloseCase& c = GetParam();
  FakeRun run;
  run.with_database();
  after_listing(run, [&] {
    run.storage.fail_next(Call::kReadAt, EIO);
    run.storage.fail_next(c.call, c.host_error, c.call == Call::kClose);
  });
  run.run(kToTheConversion + c.keys);
  EXPECT_EQ(run.storage.faults_fired(), 2);
  EXPECT_EQ(run.status, c.status);
  EXPECT_TRUE(run.console.ended());
  EXPECT_EQ(run.console.final_screen(),
            screen_of({"", "", "", general_report(72, 2080),
                       " Please refer to the BASIC manual and correct before running the program",
                       "", "Press any key to return to DOS.", "", "", c.shown}));
  EXPECT_EQ(run.storage.calls(Call::kSync), 1u);  // no second close
  EXPECT_EQ(run.storage.open_handles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, HandlersEndClose,
                         testing::Values(CloseCase{"SyncFindsTheDiskFull", Call::kSync, ENOSPC,
                                                   "Disk full in line 10100", "x", kExitFailed},
                                         CloseCase{"CloseMediaError", Call::kClose, EIO,
                                                   "Disk Media Error in line 10100", "x",
                                                   kExitFailed}),
                         [](const auto& info) { return info.param.label; });

// The output directory removed while the disk-full dialog of an append waits: the conversion
// goes on into the open file, the close finds it without a name (the not-ready dialog, shown
// again while the directory is missing), and once the directory is back the file is written
// anew at its path with every byte.
TEST(LostMergeFile, IsWrittenAnewAtItsPathAfterTheResume) {
  // One field of 7 letters and 14 records: record 12's field line holds byte 128.
  std::string data, records;
  for (int r = 0; r < 14; ++r) {
    data += "ABCDEFGx";
    records += "ABCDEFG\x12\n\x05\n";
  }
  FakeRun run;
  run.with_database("F\r\n7\r\n", data);
  after_listing(run, [&] { run.storage.fail_next(Call::kWriteAt, ENOSPC); });
  run.console.when_shown(kDiskFull, [&] { run.storage.remove_directory("out"); });
  run.console.when_shown(
      kNotReady, [&] { run.storage.add_directory("out"); }, 2);
  run.run(kToTheConversion + "x" + "xx");
  EXPECT_EQ(run.status, kExitCompleted);
  EXPECT_EQ(run.storage.faults_fired(), 1);
  ASSERT_TRUE(run.shown(kNotReady + "\n" + kResume)) << run.console.final_screen();
  EXPECT_EQ(run.merge(), new_merge_file(records));
  EXPECT_EQ(run.storage.on_disk("out/SALES.WP"), new_merge_file(records));
  EXPECT_EQ(run.storage.open_handles(), 0);
}

}  // namespace
}  // namespace mergeloom
