/*
 * Checks how DOS paths become host files, with a FakeStorage in place of the disk. Tables of cases
 * cover improper paths, spellings of a name and names with bytes past ASCII; the other tests cover
 * mapped drives, creation, and the error number for each failure that is provoked. Faults are set
 * on the storage just before the call that should meet them, so the order of the statements
 * matters. The last test checks the fake's own counting of calls.
 */
#include "drives.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "dos_error.h"
#include "fake_storage.h"
#include "test_support.h"

namespace mergeloom {
namespace {

using testing_support::error_of;
using testing_support::NamedByWhat;

struct PathCase {
  const char* what;
  std::string path;
  bool improper;
};
// GoogleTest finds this by the type of its argument and prints the description where it would
// otherwise dump the bytes of the struct.
void PrintTo(const PathCase& c, std::ostream* os) {
  *os << c.what;
}

class ImproperPath : public testing::TestWithParam<PathCase> {};

TEST_P(ImproperPath, Rules) {
  const PathCase& c = GetParam();
  EXPECT_EQ(is_improper_path(c.path), c.improper) << c.path;
}

// The path with a NUL byte is given its length of 9, because a string made from the bare literal
// would end at the NUL and become "A:S", a proper path.
INSTANTIATE_TEST_SUITE_P(
    Paths, ImproperPath,
    testing::Values(
        PathCase{"drive A", "A:SALES.HDR", false},
        PathCase{"a lower-case drive", "y:sales.dta", false},
        PathCase{"drive at sign", "@:SALES.WP", false}, PathCase{"drive Z", "Z:SALES.HDR", true},
        PathCase{"drive z in lower case", "z:SALES.HDR", true},
        PathCase{"drive 1", "1:SALES.HDR", true}, PathCase{"drive minus", "-:SALES.HDR", true},
        PathCase{"drive colon", "::SALES.HDR", true}, PathCase{"only an extension", "A:.HDR", true},
        PathCase{"only the drive", "A:", true}, PathCase{"no colon", "A", true},
        PathCase{"empty", "", true}, PathCase{"two letters before the colon", "AB:SALES.HDR", true},
        PathCase{"a control byte", std::string("A:SA\x1fS.HDR"), true},
        PathCase{"a slash", "A:SA/S.HDR", true}, PathCase{"two dots", "A:..HDR", true},
        PathCase{"a backslash", "A:SA\\S.HDR", true}, PathCase{"a second colon", "A:A:B.HDR", true},
        PathCase{"a star", "A:S*.HDR", true}, PathCase{"a question mark", "A:S?.HDR", true},
        PathCase{"a double quote", "A:S\".HDR", true},
        PathCase{"a less-than sign", "A:S<.HDR", true},
        PathCase{"a greater-than sign", "A:S>.HDR", true}, PathCase{"a bar", "A:S|.HDR", true},
        PathCase{"a high byte", "A:M\xe9NAGE.HDR", false},
        PathCase{"a blank inside", "A:MY DATA.HDR", false},
        PathCase{"a NUL byte", std::string("A:S\0S.HDR", 9), true}),
    NamedByWhat());

// GoogleTest builds a new fixture for every test, so files and faults do not carry over. The
// storage is declared first because drives is constructed from it.
class DrivesTest : public ::testing::Test {
 protected:
  FakeStorage storage;
  Drives drives{storage};
};

struct SpellingCase {
  const char* what;
  const char* path;
};
void PrintTo(const SpellingCase& c, std::ostream* os) {
  *os << c.what;
}

// Takes the storage and drives from the fixture and adds the parameter through the interface
// class, since TestWithParam would bring in a second testing::Test base.
class DrivesFindTest : public DrivesTest, public testing::WithParamInterface<SpellingCase> {};

TEST_P(DrivesFindTest, FindsAnExistingFileWhateverTheCaseOfItsName) {
  const char* path = GetParam().path;
  // No drive is mapped, so A, @ and Y all lead to the current directory. "@:Sales.Hdr" matches
  // exactly; the other spellings are found through the listing.
  storage.put_file("./Sales.Hdr", "header");
  DosFile file = drives.open_existing(path);
  char bytes[6] = {};
  EXPECT_EQ(file.read_at(0, bytes, sizeof bytes), 6u) << path;
  EXPECT_EQ(std::string(bytes, 6), "header") << path;
}

INSTANTIATE_TEST_SUITE_P(Spellings, DrivesFindTest,
                         testing::Values(SpellingCase{"upper case", "A:SALES.HDR"},
                                         SpellingCase{"lower case", "a:sales.hdr"},
                                         SpellingCase{"drive at sign and mixed case",
                                                      "@:Sales.Hdr"},
                                         SpellingCase{"drive Y and odd case", "Y:sAlEs.HdR"}),
                         NamedByWhat());

TEST_F(DrivesTest, PrefersTheExactNameAmongSeveralMatches) {
  storage.put_file("./sales.hdr", "lower");
  storage.put_file("./SALES.HDR", "upper");
  storage.put_file("./Sales.hdr", "mixed");
  char bytes[5] = {};
  // The temporary DosFile closes its handle at the end of the statement.
  drives.open_existing("A:Sales.hdr").read_at(0, bytes, 5);
  EXPECT_EQ(std::string(bytes, 5), "mixed");
  drives.open_existing("A:SaLeS.hdr").read_at(0, bytes, 5);
  EXPECT_EQ(std::string(bytes, 5), "upper");  // the first in sorted order
}

TEST_F(DrivesTest, OpenExistingFailures) {
  storage.put_file("./SALES.HDR", "x");
  // Mapped as 'b' and used as 'B' below: the letter's case does not matter.
  drives.map_drive('b', "missing");
  EXPECT_EQ(error_of([&] { drives.open_existing("A:OTHER.HDR"); }), kFileNotFound);
  EXPECT_EQ(error_of([&] { drives.open_existing("A:.HDR"); }), kBadFileName);
  EXPECT_EQ(error_of([&] { drives.open_existing("1:SALES.HDR"); }), kBadFileName);
  EXPECT_EQ(error_of([&] { drives.open_existing("B:SALES.HDR"); }), kDiskNotReady);
  storage.fail_next(FakeStorage::Call::kOpenForReading, EIO);
  // The name matches exactly, so the lookup succeeds and it is the open that fails.
  EXPECT_EQ(error_of([&] { drives.open_existing("A:SALES.HDR"); }), kDiskMediaError);
  // A name not found as it is needs the listing of its directory.
  storage.fail_next(FakeStorage::Call::kListDirectory, ENOMEDIUM);
  EXPECT_EQ(error_of([&] { drives.open_existing("A:sales.HDR"); }), kDiskNotReady);
  // The fault was used up by the call before, and the listing is read afresh, so the same path is
  // now found.
  EXPECT_EQ(error_of([&] { drives.open_existing("A:sales.HDR"); }), 0);
}

TEST_F(DrivesTest, MappedDrivesUseTheirDirectoryAndOthersTheCurrentOne) {
  storage.put_file("data/SALES.DTA", "mapped");
  storage.put_file("./SALES.DTA", "current");
  drives.map_drive('d', "data");
  char bytes[7] = {};
  // The string's length is the count read_at returns: 7 bytes are asked for, but "mapped" has 6.
  // The buffer is filled before the string is built from it.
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
  // The letters keep the case they were given, since no variant of the name was there to be found.
  EXPECT_EQ(storage.file_paths(), std::vector<std::string>{"./MyData.WP"});
  EXPECT_EQ(storage.file("./MyData.WP"), "abc");
}

TEST_F(DrivesTest, UpdatesAnExistingFileFoundWithoutRegardToCase) {
  storage.put_file("./mydata.wp", "old");
  DosFile file = drives.open_or_create("A:MYDATA.WP");
  // Opening for update keeps the old bytes, so the write at offset 3 appends.
  EXPECT_EQ(file.size(), 3u);
  file.write_at(3, "new", 3);
  // A single path shows that the existing file was used and no second one was made in capitals.
  EXPECT_EQ(storage.file_paths(), std::vector<std::string>{"./mydata.wp"});
  EXPECT_EQ(storage.file("./mydata.wp"), "oldnew");
}

// A DOS name with bytes past ASCII, under code page 850: 0x84 is a diaeresis, 0xD0 eth.
struct HighNameCase {
  const char* what;
  // Each file holds its own name as its contents.
  std::vector<std::string> on_disk;  // host names in the current directory, each holding itself
  std::string dos_name;
  std::string found;  // the host name found, or empty
};
void PrintTo(const HighNameCase& c, std::ostream* os) {
  *os << c.what;
}

class HighNames : public testing::TestWithParam<HighNameCase> {};

TEST_P(HighNames, AreFoundInUtf8OrAsTheirBytes) {
  const HighNameCase& c = GetParam();
  FakeStorage storage;
  Drives drives(storage, find_code_page(850));
  for (const std::string& name : c.on_disk) storage.put_file("./" + name, name);
  const std::string found = drives.found_host_path("A:" + c.dos_name);
  // A name that is not found gives an empty text, without the directory in front.
  EXPECT_EQ(found, c.found.empty() ? "" : "./" + c.found);
}

// Only ASCII letters are matched without regard to case, so a capital A with diaeresis on the disk
// does not answer to byte 0x84, the small one. Byte 0xD0 is eth in page 850 but a box-drawing
// character in 437, so a file named by the 437 reading must not be found.
INSTANTIATE_TEST_SUITE_P(
    Cp850, HighNames,
    testing::Values(
        HighNameCase{"utf-8 on disk", {"M\u00e4\u00f0.HDR"}, "M\x84\xd0.HDR", "M\u00e4\u00f0.HDR"},
        HighNameCase{"bytes on disk", {"M\x84\xd0.HDR"}, "M\x84\xd0.HDR", "M\x84\xd0.HDR"},
        HighNameCase{"both: the utf-8 wins",
                     {"M\x84\xd0.HDR", "M\u00e4\u00f0.HDR"},
                     "M\x84\xd0.HDR",
                     "M\u00e4\u00f0.HDR"},
        HighNameCase{"the ascii letters in another case",
                     {"m\u00e4\u00f0.hdr"},
                     "M\x84\xd0.HDR",
                     "m\u00e4\u00f0.hdr"},
        HighNameCase{"an exact byte name wins over a case variant",
                     {"m\u00e4\u00f0.hdr", "M\x84\xd0.HDR"},
                     "M\x84\xd0.HDR",
                     "M\x84\xd0.HDR"},
        HighNameCase{
            "no case of the letters past ascii", {"M\u00c4\u00f0.HDR"}, "M\x84\xd0.HDR", ""},
        HighNameCase{"437's letter of the byte is another name",
                     {"M\u00e4\u2568.HDR"},
                     "M\x84\xd0.HDR",
                     ""}),
    NamedByWhat());

TEST(HighNamesTest, ANewFileGetsTheNameInUtf8AndWithoutACodePageItsBytes) {
  FakeStorage storage;
  Drives utf8(storage, find_code_page(850));
  // The literal is split because B and E are hexadecimal digits and would otherwise be read as
  // part of the \x9a escape.
  utf8.open_or_create(
          "B:\x9a"
          "BER.WP")
      .close();
  // Works on the same storage without a code page, so the byte 0x9A goes into the host name
  // unchanged.
  Drives bytes(storage);
  bytes
      .open_or_create(
          "B:\x9a"
          "BER.CSV")
      .close();
  // The byte name was created second but comes first, since 0x9A sorts before 0xC3, the first byte
  // of the capital U with diaeresis in UTF-8.
  EXPECT_EQ(storage.file_paths(), (std::vector<std::string>{"./\x9a"
                                                            "BER.CSV",
                                                            "./\u00dc"
                                                            "BER.WP"}));
  EXPECT_EQ(utf8.host_path("A:\x9a.HDR"), "./\u00dc.HDR");
}

TEST_F(DrivesTest, OpenOrCreateFailures) {
  drives.map_drive('B', "gone");
  EXPECT_EQ(error_of([&] { drives.open_or_create("B:X.WP"); }), kDiskNotReady);
  EXPECT_EQ(error_of([&] { drives.open_or_create("A:X/Y.WP"); }), kBadFileName);
  // No room while a file is created counts as too many files; the same shortage during a write is
  // a full disk, as checked below.
  storage.fail_next(FakeStorage::Call::kOpenForUpdate, ENOSPC);
  EXPECT_EQ(error_of([&] { drives.open_or_create("A:X.WP"); }), kTooManyFiles);
  storage.set_read_only(true);
  EXPECT_EQ(error_of([&] { drives.open_or_create("A:X.WP"); }), kDiskWriteProtect);
  storage.set_read_only(false);
  DosFile file = drives.open_or_create("A:X.WP");
  // Three bytes do not fit into two. The file is still empty afterwards, so no part of the write
  // was kept.
  storage.limit_disk(2);
  EXPECT_EQ(error_of([&] { file.write_at(0, "abc", 3); }), kDiskFull);
  EXPECT_EQ(storage.file("./X.WP"), "");
  storage.fail_next(FakeStorage::Call::kWriteAt, EIO);
  // Two bytes would fit within the limit, so the error can come only from the fault set above.
  EXPECT_EQ(error_of([&] { file.write_at(0, "ab", 2); }), kDiskMediaError);
}

// Only a file written to reports its close: a file that was only read has lost nothing.
TEST_F(DrivesTest, AFailedCloseIsRaisedForAFileWrittenTo) {
  storage.put_file("./SALES.DTA", "x");
  DosFile read = drives.open_existing("A:SALES.DTA");
  storage.fail_next(FakeStorage::Call::kClose, EIO);
  // 0 means that nothing was thrown, although the storage was told to fail the close.
  EXPECT_EQ(error_of([&] { read.close(); }), 0);
  DosFile written = drives.open_or_create("A:SALES.WP");
  storage.fail_next(FakeStorage::Call::kClose, EIO);
  EXPECT_EQ(error_of([&] { written.close(); }), kDiskMediaError);
  // The handle is given up even though the close raised an error, so the destructor has nothing
  // left to close.
  EXPECT_FALSE(written.is_open());
  EXPECT_EQ(storage.open_handles(), 0);
}

TEST(FakeStorageTest, CountsCallsAndFailsTheChosenOne) {
  FakeStorage storage;
  storage.put_file("F", "12345");
  // Calls count from 1: the open is 1, the size 2 and the first read 3, so that read fails and the
  // next one goes through.
  storage.fail_call(3, EIO);
  int handle = -1;
  std::uint64_t size = 0;
  std::size_t got = 0;
  char bytes[5];
  EXPECT_EQ(storage.open_for_reading("F", handle), 0);
  EXPECT_EQ(storage.file_size(handle, size), 0);
  EXPECT_EQ(storage.read_at(handle, 0, bytes, 5, got), EIO);
  // From offset 3 of 5 bytes 2 are left, so a request for 5 gets 2 without an error.
  EXPECT_EQ(storage.read_at(handle, 3, bytes, 5, got), 0);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(storage.close(handle), 0);
  // Open, size, two reads and close make five: the failed read counts, and put_file does not.
  EXPECT_EQ(storage.calls(), 5u);
  EXPECT_EQ(storage.calls(FakeStorage::Call::kReadAt), 2u);
  EXPECT_EQ(storage.faults_fired(), 1);
  EXPECT_EQ(storage.open_handles(), 0);
}

}  // namespace
}  // namespace mergeloom
