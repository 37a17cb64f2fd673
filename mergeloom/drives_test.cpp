#include "drives.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "dos_error.h"
#include "fake_storage.h"
#include "test_support.h"

namespace mergeloom {
namespace {

using testing_support::error_of;

TEST(ImproperPath, Rules) {
  struct Case {
    std::string path;
    bool improper;
  };
  const Case cases[] = {
      {"A:SALES.HDR", false},
      {"y:sales.dta", false},
      {"@:SALES.WP", false},
      {"Z:SALES.HDR", true},
      {"z:SALES.HDR", true},
      {"1:SALES.HDR", true},
      {"-:SALES.HDR", true},
      {"::SALES.HDR", true},
      {"A:.HDR", true},
      {"A:", true},
      {"A", true},
      {"", true},
      {"AB:SALES.HDR", true},
      {std::string("A:SA\x1fS.HDR"), true},
      {"A:SA/S.HDR", true},
      {"A:..HDR", true},
      {"A:SA\\S.HDR", true},
      {"A:A:B.HDR", true},
      {"A:S*.HDR", true},
      {"A:S?.HDR", true},
      {"A:S\".HDR", true},
      {"A:S<.HDR", true},
      {"A:S>.HDR", true},
      {"A:S|.HDR", true},
      {"A:M\xe9NAGE.HDR", false},
      {"A:MY DATA.HDR", false},
      {std::string("A:S\0S.HDR", 9), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_improper_path(c.path), c.improper) << c.path;
  }
}

TEST(HostErrors, BecomeErrorNumbers) {
  struct Case {
    HostCall call;
    int host_error;
    int number;
  };
  const Case cases[] = {
      {HostCall::kOpenExisting, ENOENT, kFileNotFound},
      {HostCall::kFindDirectory, ENOENT, kDiskNotReady},
      {HostCall::kFindDirectory, ENOTDIR, kDiskNotReady},
      {HostCall::kCreate, ENOENT, kDiskNotReady},
      {HostCall::kRead, ENOMEDIUM, kDiskNotReady},
      {HostCall::kWrite, ENXIO, kDiskNotReady},
      {HostCall::kOpenExisting, ENODEV, kDiskNotReady},
      {HostCall::kWrite, ENOSPC, kDiskFull},
      {HostCall::kWrite, EDQUOT, kDiskFull},
      {HostCall::kCreate, ENOSPC, kTooManyFiles},
      {HostCall::kCreate, EDQUOT, kTooManyFiles},
      {HostCall::kCreate, EMFILE, kTooManyFiles},
      {HostCall::kCreate, ENFILE, kTooManyFiles},
      {HostCall::kCreate, EROFS, kDiskWriteProtect},
      {HostCall::kOpenForUpdate, EACCES, kDiskWriteProtect},
      {HostCall::kWrite, EPERM, kDiskWriteProtect},
      {HostCall::kOpenExisting, EACCES, kDiskMediaError},
      {HostCall::kOpenExisting, EMFILE, kDiskMediaError},
      {HostCall::kRead, EIO, kDiskMediaError},
      {HostCall::kWrite, EIO, kDiskMediaError},
      {HostCall::kRead, ENOSPC, kDiskMediaError},
      {HostCall::kSync, ENOSPC, kDiskFull},
      {HostCall::kSync, EDQUOT, kDiskFull},
      {HostCall::kSync, EIO, kDiskMediaError},
      {HostCall::kSync, EROFS, kDiskWriteProtect},
      {HostCall::kSync, ENOENT, kDiskMediaError},
      {HostCall::kClose, ENOSPC, kDiskFull},
      {HostCall::kClose, EDQUOT, kDiskFull},
      {HostCall::kClose, EIO, kDiskMediaError},
      {HostCall::kClose, ENXIO, kDiskNotReady},
      {HostCall::kClose, EACCES, kDiskWriteProtect},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_number(c.call, c.host_error), c.number)
        << static_cast<int>(c.call) << " errno " << c.host_error;
  }
}

class DrivesTest : public ::testing::Test {
 protected:
  FakeStorage storage;
  Drives drives{storage};
};

TEST_F(DrivesTest, FindsAnExistingFileWhateverTheCaseOfItsName) {
  storage.put_file("./Sales.Hdr", "header");
  for (const char* path : {"A:SALES.HDR", "a:sales.hdr", "@:Sales.Hdr", "Y:sAlEs.HdR"}) {
    DosFile file = drives.open_existing(path);
    char bytes[6] = {};
    EXPECT_EQ(file.read_at(0, bytes, sizeof bytes), 6u) << path;
    EXPECT_EQ(std::string(bytes, 6), "header") << path;
  }
}

TEST_F(DrivesTest, PrefersTheExactNameAmongSeveralMatches) {
  storage.put_file("./sales.hdr", "lower");
  storage.put_file("./SALES.HDR", "upper");
  storage.put_file("./Sales.hdr", "mixed");
  char bytes[5] = {};
  drives.open_existing("A:Sales.hdr").read_at(0, bytes, 5);
  EXPECT_EQ(std::string(bytes, 5), "mixed");
  drives.open_existing("A:SaLeS.hdr").read_at(0, bytes, 5);
  EXPECT_EQ(std::string(bytes, 5), "upper");  // the first in sorted order
}

TEST_F(DrivesTest, OpenExistingFailures) {
  storage.put_file("./SALES.HDR", "x");
  drives.map_drive('b', "missing");
  EXPECT_EQ(error_of([&] { drives.open_existing("A:OTHER.HDR"); }), kFileNotFound);
  EXPECT_EQ(error_of([&] { drives.open_existing("A:.HDR"); }), kBadFileName);
  EXPECT_EQ(error_of([&] { drives.open_existing("1:SALES.HDR"); }), kBadFileName);
  EXPECT_EQ(error_of([&] { drives.open_existing("B:SALES.HDR"); }), kDiskNotReady);
  storage.fail_next(FakeStorage::Call::kOpenForReading, EIO);
  EXPECT_EQ(error_of([&] { drives.open_existing("A:SALES.HDR"); }), kDiskMediaError);
  storage.fail_next(FakeStorage::Call::kListDirectory, ENOMEDIUM);
  EXPECT_EQ(error_of([&] { drives.open_existing("A:SALES.HDR"); }), kDiskNotReady);
  EXPECT_EQ(error_of([&] { drives.open_existing("A:SALES.HDR"); }), 0);
}

TEST_F(DrivesTest, MappedDrivesUseTheirDirectoryAndOthersTheCurrentOne) {
  storage.put_file("data/SALES.DTA", "mapped");
  storage.put_file("./SALES.DTA", "current");
  drives.map_drive('d', "data");
  char bytes[7] = {};
  EXPECT_EQ(std::string(bytes, drives.open_existing("D:SALES.DTA").read_at(0, bytes, 7)), "mapped");
  EXPECT_EQ(std::string(bytes, drives.open_existing("c:SALES.DTA").read_at(0, bytes, 7)),
            "current");
  EXPECT_EQ(drives.host_path("d:x.WP"), "data/x.WP");
  EXPECT_EQ(drives.host_path("@:x.WP"), "./x.WP");
}

TEST_F(DrivesTest, CreatesANewFileWithTheNameAsBuilt) {
  DosFile file = drives.open_or_create("b:MyData.WP");
  file.write_at(0, "abc", 3);
  file.close();
  EXPECT_EQ(storage.file_paths(), std::vector<std::string>{"./MyData.WP"});
  EXPECT_EQ(storage.file("./MyData.WP"), "abc");
}

TEST_F(DrivesTest, UpdatesAnExistingFileFoundWithoutRegardToCase) {
  storage.put_file("./mydata.wp", "old");
  DosFile file = drives.open_or_create("A:MYDATA.WP");
  EXPECT_EQ(file.size(), 3u);
  file.write_at(3, "new", 3);
  EXPECT_EQ(storage.file_paths(), std::vector<std::string>{"./mydata.wp"});
  EXPECT_EQ(storage.file("./mydata.wp"), "oldnew");
}

TEST_F(DrivesTest, OpenOrCreateFailures) {
  drives.map_drive('B', "gone");
  EXPECT_EQ(error_of([&] { drives.open_or_create("B:X.WP"); }), kDiskNotReady);
  EXPECT_EQ(error_of([&] { drives.open_or_create("A:X/Y.WP"); }), kBadFileName);
  storage.fail_next(FakeStorage::Call::kOpenForUpdate, ENOSPC);
  EXPECT_EQ(error_of([&] { drives.open_or_create("A:X.WP"); }), kTooManyFiles);
  storage.set_read_only(true);
  EXPECT_EQ(error_of([&] { drives.open_or_create("A:X.WP"); }), kDiskWriteProtect);
  storage.set_read_only(false);
  DosFile file = drives.open_or_create("A:X.WP");
  storage.limit_disk(2);
  EXPECT_EQ(error_of([&] { file.write_at(0, "abc", 3); }), kDiskFull);
  EXPECT_EQ(storage.file("./X.WP"), "");
  storage.fail_next(FakeStorage::Call::kWriteAt, EIO);
  EXPECT_EQ(error_of([&] { file.write_at(0, "ab", 2); }), kDiskMediaError);
}

// Only a file written to reports its close: a file that was only read has lost nothing.
TEST_F(DrivesTest, AFailedCloseIsRaisedForAFileWrittenTo) {
  storage.put_file("./SALES.DTA", "x");
  DosFile read = drives.open_existing("A:SALES.DTA");
  storage.fail_next(FakeStorage::Call::kClose, EIO);
  EXPECT_EQ(error_of([&] { read.close(); }), 0);
  DosFile written = drives.open_or_create("A:SALES.WP");
  storage.fail_next(FakeStorage::Call::kClose, EIO);
  EXPECT_EQ(error_of([&] { written.close(); }), kDiskMediaError);
  EXPECT_FALSE(written.is_open());
  EXPECT_EQ(storage.open_handles(), 0);
}

TEST(FakeStorageTest, CountsCallsAndFailsTheChosenOne) {
  FakeStorage storage;
  storage.put_file("F", "12345");
  storage.fail_call(3, EIO);
  int handle = -1;
  std::uint64_t size = 0;
  std::size_t got = 0;
  char bytes[5];
  EXPECT_EQ(storage.open_for_reading("F", handle), 0);
  EXPECT_EQ(storage.file_size(handle, size), 0);
  EXPECT_EQ(storage.read_at(handle, 0, bytes, 5, got), EIO);
  EXPECT_EQ(storage.read_at(handle, 3, bytes, 5, got), 0);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(storage.close(handle), 0);
  EXPECT_EQ(storage.calls(), 5u);
  EXPECT_EQ(storage.calls(FakeStorage::Call::kReadAt), 2u);
  EXPECT_EQ(storage.faults_fired(), 1);
  EXPECT_EQ(storage.open_handles(), 0);
}

}  // namespace
}  // namespace mergeloom
