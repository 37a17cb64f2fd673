/*
 * Puts small files into a FakeStorage and checks what a DatabaseReader makes of them. Reading a
 * header either fills a FieldTable and a ChunkPlan or throws a DatabaseFailure with a path and a
 * message. The data test then goes on in order through find_data and open_data, and hands the
 * header's plan to the scan for leftovers.
 */
#include "database_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "database_list.h"
#include "fake_storage.h"
#include "host_names.h"

namespace mergeloom {
namespace {

// Lines come in pairs, so entries(2, 300) gives F1, 300, F2, 300, with CR LF after each.
std::string entries(int count, int length) {
  std::string header;
  for (int i = 1; i <= count; ++i)
    header += "F" + std::to_string(i) + "\r\n" + std::to_string(length) + "\r\n";
  return header;
}

struct HeaderCase {
  std::string label;
  std::string header;
  std::string failure;  // after "X.HDR: "; empty: read
};
void PrintTo(const HeaderCase& c, std::ostream* os) {
  *os << c.label;
}

class ReaderHeader : public testing::TestWithParam<HeaderCase> {};

// What the header holds, or what keeps it from being read in words.
TEST_P(ReaderHeader, IsReadOrSaysWhy) {
  const HeaderCase& c = GetParam();
  FakeStorage storage;
  storage.put_file("d/x.hdr", c.header);
  ListedNames names(storage);
  DatabaseReader reader(storage, names, database_name("d/X"), default_code_page());
  FieldTable table;
  ChunkPlan plan;
  try {
    reader.read_header(table, plan);
    // Reached when nothing was thrown, so a case that expects a failure fails here.
    EXPECT_EQ(c.failure, "") << "read " << table.fields.size() << " fields";
    EXPECT_EQ(reader.header().given(), "d/x.hdr");
    EXPECT_EQ(reader.data().name, "x.dta");
    EXPECT_EQ(reader.base_name(), "x");
  } catch (const DatabaseFailure& failure) {
    EXPECT_EQ(failure.path, "d/x.hdr");
    EXPECT_EQ(failure.message, c.failure);
  }
  // The reader is still alive here, so the header must already be closed, after a failure too.
  EXPECT_EQ(storage.open_handles(), 0);
}

// Labels become parts of test names, so they hold letters and digits alone. 200 fields is the last
// count accepted, 201 the first refused.
INSTANTIATE_TEST_SUITE_P(
    Headers, ReaderHeader,
    testing::Values(
        HeaderCase{"TwoHundredFields", entries(200, 1), ""},
        HeaderCase{"TwoHundredAndOneFields", entries(201, 1),
                   "Subscript out of range (error 9): more than 200 fields"},
        HeaderCase{"TwelveChunks", entries(12, 300),
                   "Subscript out of range (error 9): a record that needs more than 11 chunks"},
        HeaderCase{"ANameWithoutItsLength", "A\r\n1\r\nB\r\n",
                   "Input past end (error 62): the name \"B\" has no length after it"},
        HeaderCase{"ANegativeLength", "A\r\n5\r\nB\r\n-9\r\n", "Illegal function call (error 5)"},
        HeaderCase{"NoFields", "", "has no fields"},
        HeaderCase{"OnlyCtrlZ", "\x1a", "has no fields"}),
    [](const auto& info) { return info.param.label; });

// The data file's size and modification time at the opening are what the reading goes by.
TEST(ReaderData, AChangedDataFileIsAFailureOfItsOwn) {
  FakeStorage storage;
  storage.put_file("X.HDR", "A\r\n2\r\n");
  // A field of 2 bytes and its CR make 3 bytes a record: 10 bytes hold 3 records and leave the x.
  // The backslash opens the third record, counted from 1.
  storage.put_file("X.DTA", "ab\rcd\r\\e\rx");
  ListedNames names(storage);
  DatabaseReader reader(storage, names, database_name("X"), default_code_page());
  FieldTable table;
  ChunkPlan plan;
  reader.read_header(table, plan);
  reader.find_data();
  DosFile data = reader.open_data();
  EXPECT_EQ(reader.data_size(), 10u);
  const Leftovers scanned = reader.leftovers_of(data, plan);
  EXPECT_EQ(scanned.whole_records, 3u);
  EXPECT_EQ(scanned.bytes, 1u);
  EXPECT_FALSE(scanned.end_mark);
  EXPECT_EQ(scanned.backslash_record, 3u);
  EXPECT_NO_THROW(reader.check_unchanged(data, "nothing written"));
  // The new text also has 10 bytes, so the size cannot give the change away.
  storage.change_file("X.DTA", "ab\rcd\r\\e\ry");
  try {
    reader.check_unchanged(data, "nothing written");
    ADD_FAILURE() << "a file written anew at its size passed as unchanged";
  } catch (const DatabaseFailure& failure) {
    EXPECT_EQ(failure.path, "X.DTA");
    EXPECT_EQ(failure.message, "changed while it was converted; nothing written");
  }
}

}  // namespace
}  // namespace mergeloom
