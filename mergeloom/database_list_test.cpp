/*
 * Checks how arguments become database names and file names, with a FakeStorage where directories
 * matter and plain strings elsewhere.
 */
#include "database_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_storage.h"

namespace mergeloom {
namespace {

// Flattens each entry to one string, with '|' marking where the directory ends, so that a wrong
// split shows up in the comparison.
std::vector<std::string> paths(const std::vector<DatabaseName>& databases) {
  std::vector<std::string> out;
  for (const DatabaseName& d : databases) {
    out.push_back(d.empty_directory ? d.directory + "(none)" : d.directory + "|" + d.name);
  }
  return out;
}

TEST(DatabaseList, ADirectoryStandsForEveryHeaderInItInByteOrder) {
  FakeStorage storage;
  // Four of these count: a.dta and c.txt have other extensions, sub/X.HDR lies deeper, and .HDR
  // has no name before its extension.
  for (const char* file : {"d/b.hdr", "d/B.HDR", "d/a.Hdr", "d/a.dta", "d/c.txt", "d/Z.HDR",
                           "d/sub/X.HDR", "d/.HDR"}) {
    storage.put_file(file, "");
  }
  storage.add_directory("none");
  // Capitals sort before small letters, hence B, Z, a, b. "none/" keeps its single slash, and
  // lone/one.hdr is no directory, so it is split as a path.
  EXPECT_EQ(paths(databases_named(storage, {"d", "none/", "lone/one.hdr"})),
            (std::vector<std::string>{"d/|B", "d/|Z", "d/|a", "d/|b", "none/(none)", "lone/|one"}));
}

TEST(DatabaseList, AFileArgumentIsItsDirectoryAndItsNameWithoutTheExtension) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"SALES", "|SALES"},
      {"SALES.HDR", "|SALES"},
      {"x/y/Sales.dta", "x/y/|Sales"},
      {"/abs/my.long.name.HDR", "/abs/|my.long.name"},
      {"odd.txt", "|odd.txt"},
  };
  for (const auto& [argument, expected] : cases) {
    const DatabaseName name = database_name(argument);
    EXPECT_EQ(name.directory + "|" + name.name, expected) << argument;
  }
}

// The files of a database: the extension the argument wrote is looked up as written; without
// one, the data file follows the case of the header found.
TEST(DatabaseList, TheFilesOfADatabaseKeepTheCaseTheArgumentGave) {
  struct Case {
    std::string argument;
    std::string header_found;
    std::string header;
    std::string data;
  };
  // The fourth row shows a data file argument keeping its own spelling against a header in
  // capitals; the last has a header without extension, which falls back to .DTA.
  for (const Case& c : std::vector<Case>{
           {"d/sample.hdr", "sample.hdr", "sample.hdr", "sample.dta"},
           {"d/sample", "SAMPLE.HDR", "sample.HDR", "SAMPLE.DTA"},
           {"d/Sample.Hdr", "Sample.Hdr", "Sample.Hdr", "Sample.Dta"},
           {"d/sample.Dta", "SAMPLE.HDR", "sample.Hdr", "sample.Dta"},
           {"sample", "sample", "sample.HDR", "sample.DTA"},
       }) {
    const DatabaseName name = database_name(c.argument);
    EXPECT_EQ(header_file(name), c.header) << c.argument;
    EXPECT_EQ(data_file(name, c.header_found), c.data) << c.argument;
  }
}

}  // namespace
}  // namespace mergeloom
