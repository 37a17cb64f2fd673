#include "record_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "dos_error.h"
#include "drives.h"
#include "fake_storage.h"

namespace mergeloom {
namespace {

using Call = FakeStorage::Call;

std::string record_text(RecordReader& reader, DosFile& data, std::uint64_t number) {
  return std::string(reinterpret_cast<const char*>(reader.record(data, number)), 4);
}

// A file that holds fewer records than counted (it was cut after it was measured): the window
// takes the whole records there are, and the records after them are read one by one, as a
// record read alone after the end gives them (zero bytes for what is missing).
TEST(RecordReader, RecordsAfterAShortWindowAreReadAlone) {
  FakeStorage storage;
  storage.put_file("T.DTA", "aaaabbbbccccdd");
  Drives drives(storage);
  DosFile data = drives.open_existing("A:T.DTA");
  RecordReader reader(4, 64);
  ASSERT_TRUE(reader.prepare(data, 1, 6));
  EXPECT_EQ(record_text(reader, data, 3), "cccc");
  const std::uint64_t reads = storage.calls(Call::kReadAt);
  EXPECT_FALSE(reader.prepare(data, 4, 6));
  EXPECT_EQ(record_text(reader, data, 4), std::string("dd\0\0", 4));
  EXPECT_FALSE(reader.prepare(data, 5, 6));
  EXPECT_EQ(record_text(reader, data, 5), std::string(4, '\0'));
  EXPECT_EQ(storage.calls(Call::kReadAt), reads + 2);  // one read each, no new window
}

// Without the DOS limits (a batch run) the same file is a failure at the first record it no
// longer holds whole: no record is made of zero bytes.
TEST(RecordReader, OnTheHostARecordCutShortIsAFailure) {
  FakeStorage storage;
  storage.put_file("T.DTA", "aaaabbbbccccdd");
  Drives drives(storage);
  DosFile data = drives.open_existing("A:T.DTA");
  RecordReader reader(4, 64, RecordLimits::kNone);
  ASSERT_TRUE(reader.prepare(data, 1, 6));
  EXPECT_EQ(record_text(reader, data, 3), "cccc");
  EXPECT_FALSE(reader.prepare(data, 4, 6));
  try {
    reader.record(data, 4);
    ADD_FAILURE() << "record 4 was made up";
  } catch (const RecordCutShort& cut) {
    EXPECT_EQ(cut.record, 4u);
  }
}

// A window read that fails inside record 3 gives records 1 and 2; the failure comes at the read
// of record 3, once; the repeated read reads record 3 alone.
TEST(RecordReader, AFailedWindowGivesTheRecordsBeforeTheFailureAndFailsAtItsRecord) {
  FakeStorage storage;
  storage.put_file("T.DTA", "aaaabbbbccccdddd");
  storage.fail_reads_at("T.DTA", 9, EIO);
  Drives drives(storage);
  DosFile data = drives.open_existing("A:T.DTA");
  RecordReader reader(4, 64);
  ASSERT_TRUE(reader.prepare(data, 1, 4));
  EXPECT_EQ(record_text(reader, data, 2), "bbbb");
  EXPECT_FALSE(reader.prepare(data, 3, 4));
  try {
    reader.record(data, 3);
    ADD_FAILURE() << "the failure of the window read was not raised";
  } catch (const DosError& error) {
    EXPECT_EQ(error.number, kDiskMediaError);
  }
  EXPECT_EQ(record_text(reader, data, 3), "cccc");
  ASSERT_TRUE(reader.prepare(data, 4, 4));
  EXPECT_EQ(record_text(reader, data, 4), "dddd");
}

// No window reaches past record 32767: record 32768 is read alone, and fails.
TEST(RecordReader, WindowsEndAtTheLastRecordNumber) {
  FakeStorage storage;
  storage.put_file("T.DTA", std::string(32770, 'r'));
  Drives drives(storage);
  DosFile data = drives.open_existing("A:T.DTA");
  RecordReader reader(1, 100);
  ASSERT_TRUE(reader.prepare(data, 32700, 32770));
  EXPECT_TRUE(reader.holds(32767));
  EXPECT_FALSE(reader.holds(32768));
  EXPECT_FALSE(reader.prepare(data, 32768, 32770));
  EXPECT_THROW(reader.record(data, 32768), DosError);
}

}  // namespace
}  // namespace mergeloom
