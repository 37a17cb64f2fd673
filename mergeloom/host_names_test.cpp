/*
 * Checks name lookup through Drives and through ListedNames on the same fake directory, so that
 * both must give the same answer. Counting the storage's listing calls shows when a listing was
 * needed and that ListedNames keeps the one it made. The separate tests cover changes reported by
 * the run and a directory that does not exist.
 */
#include "host_names.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "dos_error.h"
#include "drives.h"
#include "fake_storage.h"

namespace mergeloom {
namespace {

using testing_support::NamedByWhat;

// A directory's files and the name looked up: the exact name wins, otherwise the first case
// variant in byte order; found by the dialog's drives and by a batch's kept listing alike.
struct LookupCase {
  const char* what;
  std::vector<std::string> files;
  std::string name;
  std::string found;  // empty: none
  bool listed;        // whether the lookup needs the directory's listing
};
void PrintTo(const LookupCase& c, std::ostream* os) {
  *os << c.what;
}

class NameLookup : public testing::TestWithParam<LookupCase> {
 protected:
  void SetUp() override {
    // The directory is added even for a case without a matching file, so a miss gives an empty
    // name and not an error.
    storage.add_directory("d");
    for (const std::string& file : GetParam().files) storage.put_file("d/" + file, file);
  }
  FakeStorage storage;
};

TEST_P(NameLookup, FindsTheExactNameWithoutAListingElseTheFirstCaseVariant) {
  const LookupCase& c = GetParam();
  Drives drives(storage);
  drives.map_drive('A', "d");
  const std::string path = drives.found_host_path("A:" + c.name);
  // A miss is an empty path, without the directory in front.
  EXPECT_EQ(path, c.found.empty() ? "" : "d/" + c.found);
  EXPECT_EQ(storage.calls(FakeStorage::Call::kListDirectory), c.listed ? 1u : 0u);

  ListedNames names(storage);
  EXPECT_EQ(names.find("d", c.name), c.found);
  EXPECT_EQ(names.find("d", c.name), c.found) << "again, from the kept listing";
  // The count runs on from the lookup through Drives: one listing there and one here make 2, and
  // the second find adds none.
  EXPECT_EQ(storage.calls(FakeStorage::Call::kListDirectory), c.listed ? 2u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameLookup,
    testing::Values(LookupCase{"both cases, the upper one asked",
                               {"SAMPLE.HDR", "sample.hdr"},
                               "SAMPLE.HDR",
                               "SAMPLE.HDR",
                               false},
                    LookupCase{"both cases, the lower one asked",
                               {"SAMPLE.HDR", "sample.hdr"},
                               "sample.hdr",
                               "sample.hdr",
                               false},
                    LookupCase{"both cases, a third spelling asked",
                               {"sample.hdr", "SAMPLE.HDR"},
                               "Sample.Hdr",
                               "SAMPLE.HDR",
                               true},
                    LookupCase{"only case variants",
                               {"sAMPLE.hdr", "Sample.Hdr", "sample.HDR"},
                               "SAMPLE.HDR",
                               "Sample.Hdr",
                               true},
                    LookupCase{"none", {"OTHER.HDR", "SAMPLE.DTA"}, "SAMPLE.HDR", "", true}),
    NamedByWhat());

TEST(ListedNames, ListsEachDirectoryOnceAndKeepsTheRunsOwnChanges) {
  FakeStorage storage;
  storage.add_directory("in");
  storage.add_directory("out");
  storage.put_file("in/Sales.hdr", "h");
  ListedNames names(storage);
  EXPECT_EQ(names.find("in", "SALES.HDR"), "Sales.hdr");
  EXPECT_EQ(names.find("out", "SALES.WP"), "");
  EXPECT_EQ(names.find("out", "SALES.WP"), "");
  // One listing for each directory: the second miss in "out" was answered from the kept one.
  EXPECT_EQ(storage.calls(FakeStorage::Call::kListDirectory), 2u);

  // The run's own new file, under another case: found from the kept listing.
  storage.put_file("out/Sales.WP", "w");
  // Needed because the listing of "out" was made before this file existed, and the name asked for
  // differs in case, so the exact lookup cannot find it.
  names.added("out", "Sales.WP");
  EXPECT_EQ(names.find("out", "SALES.WP"), "Sales.WP");
  storage.remove_file("out/Sales.WP");
  names.removed("out", "Sales.WP");
  EXPECT_EQ(names.find("out", "SALES.WP"), "");
  // Still 2: both changes were made in the kept listing without reading the directory again.
  EXPECT_EQ(storage.calls(FakeStorage::Call::kListDirectory), 2u);
}

TEST(ListedNames, AMissingDirectoryIsNotReady) {
  FakeStorage storage;
  ListedNames names(storage);
  try {
    // The failed exact lookup raises no error by itself; the error comes from the attempt to list
    // the directory.
    names.find("gone", "SALES.HDR");
    FAIL() << "no error";
  } catch (const DosError& error) {
    EXPECT_EQ(error.number, kDiskNotReady);
  }
}

}  // namespace
}  // namespace mergeloom
