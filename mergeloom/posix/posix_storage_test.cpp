#include "posix_storage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "dos_error.h"
#include "drives.h"
#include "test_support.h"

namespace mergeloom {
namespace {

namespace fs = std::filesystem;
using testing_support::error_of;

class PosixStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X in place, so the pattern must be a writable string, and dir can
    // be set from it only afterwards.
    std::string pattern = fs::temp_directory_path() / "mergeloom-disk-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    drives.map_drive('A', dir.string());
  }
  void TearDown() override { fs::remove_all(dir); }

  void put(const std::string& name, const std::string& bytes) {
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the next call looks at it.
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  std::string contents(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    // A file that cannot be opened also gives an empty string, so an empty result does not prove
    // that the file exists.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir;
  PosixStorage storage;
  // Built from storage, so it must stay declared after it: members are constructed in declaration
  // order and destroyed in reverse.
  Drives drives{storage};
};

TEST_F(PosixStorageTest, ReadsAndWritesByOffset) {
  put("Sales.Dta", "0123456789");
  DosFile data = drives.open_existing("a:SALES.DTA");
  char bytes[8] = {};
  EXPECT_EQ(data.size(), 10u);
  // Eight bytes are asked for at offset 6 of a 10-byte file: the 4 that remain are a short count,
  // not an error.
  EXPECT_EQ(data.read_at(6, bytes, sizeof bytes), 4u);
  EXPECT_EQ(std::string(bytes, 4), "6789");
  DosFile merge = drives.open_or_create("A:New.WP");
  // Writing 2 bytes at offset 4 of an empty file leaves bytes 0 to 3 as a gap that reads as zeros,
  // 6 bytes in all.
  merge.write_at(4, "xy", 2);
  merge.close();
  EXPECT_EQ(contents("New.WP"), std::string(4, '\0') + "xy");
}

TEST_F(PosixStorageTest, OnlyRegularFilesMatch) {
  fs::create_directory(dir / "sales.hdr");
  // An ordinary open of a FIFO for reading waits for a writer, and there is none here, so treating
  // it as a file could hang the test.
  ASSERT_EQ(mkfifo((dir / "SALES.DTA").c_str(), 0600), 0);
  EXPECT_EQ(error_of([&] { drives.open_existing("A:SALES.HDR"); }), kFileNotFound);
  EXPECT_EQ(error_of([&] { drives.open_existing("A:sales.dta"); }), kFileNotFound);
  // A directory under the very name to be created cannot become the merge file.
  fs::create_directory(dir / "T.WP");
  EXPECT_EQ(error_of([&] { drives.open_or_create("A:T.WP"); }), kDiskMediaError);
  // A link to a regular file is that file.
  put("target", "linked");
  fs::create_symlink(dir / "target", dir / "LINK.HDR");
  char bytes[6];
  EXPECT_EQ(drives.open_existing("A:link.hdr").read_at(0, bytes, 6), 6u);
}

TEST_F(PosixStorageTest, AMissingDirectoryIsADriveNotReady) {
  drives.map_drive('b', (dir / "missing").string());
  EXPECT_EQ(error_of([&] { drives.open_existing("B:X.HDR"); }), kDiskNotReady);
  EXPECT_EQ(error_of([&] { drives.open_or_create("B:X.WP"); }), kDiskNotReady);
  put("plain", "");
  // A drive mapped to a plain file counts as not ready too, just like one whose directory does not
  // exist.
  drives.map_drive('c', (dir / "plain").string());
  EXPECT_EQ(error_of([&] { drives.open_or_create("C:X.WP"); }), kDiskNotReady);
}

TEST_F(PosixStorageTest, AWriteProtectedDirectoryRefusesANewFile) {
  if (geteuid() == 0) GTEST_SKIP() << "permission bits refuse nothing to root";
  // Read and execute still let names be listed and looked up, so what is refused is the creation
  // and not the search before it.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(error_of([&] { drives.open_or_create("A:X.WP"); }), kDiskWriteProtect);
  fs::permissions(dir, fs::perms::owner_all);
}

// A merge file whose directory is removed while it is open has no name left; written anew, it
// is back at its path with all its bytes, cut to its own length.
TEST_F(PosixStorageTest, AFileThatLostItsNameIsWrittenAnewAtItsPath) {
  fs::create_directory(dir / "out");
  drives.map_drive('B', (dir / "out").string());
  DosFile merge = drives.open_or_create("B:T.WP");
  merge.write_at(0, "merge file", 10);
  merge.sync();
  EXPECT_TRUE(merge.is_linked());
  // The open descriptor keeps the 10 bytes alive although the name is gone, which is what
  // write_anew can draw on.
  fs::remove_all(dir / "out");
  EXPECT_FALSE(merge.is_linked());
  EXPECT_EQ(error_of([&] { merge.write_anew(); }), kDiskNotReady);
  fs::create_directory(dir / "out");
  // These 28 bytes are longer than the 10 to be written, so a rewrite that did not cut the file
  // would leave 18 of them behind.
  put("out/T.WP", "a longer file that lay there");
  merge.write_anew();
  EXPECT_TRUE(merge.is_linked());
  merge.sync();
  merge.close();
  EXPECT_EQ(contents("out/T.WP"), "merge file");
}

// An abandoned merge file goes only when its open created it, and only while its name still
// refers to it: a file that was there, or one put at the name meanwhile, stays.
TEST_F(PosixStorageTest, AnAbandonedFileGoesOnlyWhenItsOpenCreatedIt) {
  DosFile created = drives.open_or_create("A:NEW.WP");
  created.abandon();
  EXPECT_FALSE(fs::exists(dir / "NEW.WP"));

  put("OLD.WP", "");
  DosFile existing = drives.open_or_create("A:OLD.WP");
  existing.abandon();
  EXPECT_TRUE(fs::exists(dir / "OLD.WP"));

  DosFile replaced = drives.open_or_create("A:SWAP.WP");
  put("other", "someone else's");
  fs::rename(dir / "other", dir / "SWAP.WP");
  replaced.abandon();
  EXPECT_EQ(contents("SWAP.WP"), "someone else's");
}

// The calls of an output that is renamed into place when complete.
TEST_F(PosixStorageTest, ANewFileIsCreatedOnceThenRenamedOverTheOldOneOrRemoved) {
  put("OUT.WP", "old");
  std::optional<DosFile> taken = drives.create_new("A:out.wp");
  EXPECT_FALSE(taken) << "a name taken in any case is not new";
  std::optional<DosFile> fresh = drives.create_new("A:OUT.WP.tmp1");
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(drives.create_new("A:OUT.WP.tmp1"));
  fresh->write_at(0, "new bytes", 9);
  fresh->truncate(3);
  fresh->close();
  // The storage takes real paths here, not drive names, and returns 0 or an errno value, as the
  // second remove below shows with ENOENT.
  EXPECT_EQ(storage.rename((dir / "OUT.WP.tmp1").string(), (dir / "OUT.WP").string()), 0);
  EXPECT_EQ(contents("OUT.WP"), "new");
  EXPECT_FALSE(fs::exists(dir / "OUT.WP.tmp1"));
  EXPECT_EQ(storage.remove((dir / "OUT.WP").string()), 0);
  EXPECT_EQ(storage.remove((dir / "OUT.WP").string()), ENOENT);
}

}  // namespace
}  // namespace mergeloom
