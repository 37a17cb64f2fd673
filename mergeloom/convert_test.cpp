#include "convert.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "dos_error.h"
#include "fake_console.h"
#include "fake_steps.h"
#include "fake_storage.h"
#include "field_echo.h"
#include "header.h"
#include "line_numbers.h"
#include "screen.h"
#include "test_support.h"

namespace mergeloom {
namespace {

using Failure = StepLog::Failure;
using testing_support::NamedByWhat;
using testing_support::zeros;
constexpr char kMark = '\x1a';
const std::string kField = "\x12\n";
const std::string kRecord = "\x05\n";

// A merge file of less than one block: the bytes, the mark, zero bytes.
std::string one_block(const std::string& bytes) {
  return bytes + kMark + zeros(kBlockSize - 1 - bytes.size());
}

std::string header_of(const std::vector<long long>& lengths) {
  std::string text;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    text += "F" + std::to_string(i + 1) + "\r\n" + std::to_string(lengths[i]) + "\r\n";
  }
  return text;
}

// A database on drive A and its merge file on drive B, converted through the steps given.
class Conversion {
 public:
  Conversion(const std::vector<long long>& lengths, const std::string& data) {
    storage.add_directory("b");
    storage.put_file("T.HDR", header_of(lengths));
    storage.put_file("T.DTA", data);
    drives.map_drive('B', "b");
  }

  // Reads the header, converts, and closes both files as the end of the program does. Returns
  // the merge file; a failure that ends the run is left in `failure`.
  std::string run(StepRunner& steps) {
    try {
      read_header(steps, drives, "A:T.HDR", table, plan);
      convert_records(steps, echo, drives, "A:T.DTA", "B:T.WP", table, plan, files, batch_bytes);
      steps.run(line::kEndProgram, [&] { close_files(); });
    } catch (const DosError& error) {
      failure = error.number;
      try {
        close_files();
      } catch (const DosError&) {
        // a close that fails at the end is not repeated
      }
    }
    // A merge file whose last close failed stays open (its handle goes with the files).
    EXPECT_EQ(storage.open_handles(), files.merge && files.merge->is_open() ? 1 : 0);
    return storage.file("b/T.WP");
  }
  std::string run() {
    StepLog steps;
    return run(steps);
  }

  FakeStorage storage;
  Drives drives{storage};
  Screen screen;
  FakeConsole console{screen};
  FieldEcho echo{screen, console};
  FieldTable table;
  ChunkPlan plan;
  OpenFiles files;
  std::optional<int> failure;
  std::size_t batch_bytes = kBatchBytes;

 private:
  void close_files() {
    if (files.data) files.data->close();
    if (files.merge) files.merge->close();
  }
};

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

struct DatabaseCase {
  const char* what;
  std::vector<long long> lengths;
  std::string data;
  std::string merge;
};
void PrintTo(const DatabaseCase& c, std::ostream* os) {
  *os << c.what;
}

std::vector<DatabaseCase> small_databases() {
  const std::string first300 = "\\" + std::string(298, 'x') + "y";
  return {
      {"two fields", {5, 3}, "SMITH   *", "SMITH" + kField + kField + kRecord},
      {"blanks only, embedded and leading blanks",
       {5, 6},
       "      a b  *",
       kField + " a b" + kField + kRecord},
      {"trailing tabs stay", {5}, "AB\t  *", "AB\t" + kField + kRecord},
      {"NUL and 26 inside fields",
       {5},
       std::string("A\0B\x1a ", 5) + "*",
       std::string("A\0B\x1a", 4) + kField + kRecord},
      {"a partial trailing record is not read",
       {2},
       "ab*cd*e",
       "ab" + kField + kRecord + "cd" + kField + kRecord},
      {"a backslash record stops", {2}, "ab*\\c*de*", "ab" + kField + kRecord},
      {"200 and 56 in chunk 0",
       {200, 56},
       std::string(200, 'a') + std::string(56, 'b') + "*",
       std::string(200, 'a') + kField + std::string(56, 'b') + kField + kRecord},
      {"a first field of 300: chunk 0 empty, no backslash stop",
       {300, 2},
       first300 + "zz*",
       first300 + kField + "zz" + kField + kRecord},
      {"no fields: every byte a record", {}, "abc", kRecord + kRecord + kRecord},
      {"an empty data file", {3}, "", ""},
      {"shorter than a record", {3}, "abc", ""},
      {"negative lengths stay inside the record",
       {10, -5, 8},
       "ABCDEFGHIJKLMN",
       "ABCDEFGHIJ" + kField + kField + "FGHIJKLM" + kField + kRecord},
      {"a position before the chunk", {-5, 10}, "ABCDEF", kField + "ABCDE" + kField + kRecord},
  };
}

class SmallDatabase : public testing::TestWithParam<DatabaseCase> {};

TEST_P(SmallDatabase, ConvertsIntoItsMergeFile) {
  const DatabaseCase& c = GetParam();
  Conversion conversion(c.lengths, c.data);
  const std::string merge = conversion.run();
  if (c.merge.size() < kBlockSize) {
    EXPECT_EQ(merge, one_block(c.merge)) << c.what;
  } else {
    EXPECT_EQ(merge.substr(0, c.merge.size() + 1), c.merge + kMark) << c.what;
    EXPECT_EQ(merge.size(), (c.merge.size() / kBlockSize + 1) * kBlockSize) << c.what;
  }
  EXPECT_FALSE(conversion.failure) << c.what << ": error " << *conversion.failure;
}

INSTANTIATE_TEST_SUITE_P(ConvertRecords, SmallDatabase, testing::ValuesIn(small_databases()),
                         NamedByWhat());

TEST(ConvertRecords, EveryChunkIsMapped) {
  // Chunks 0 to 3 of 256 each, and a fifth chunk.
  const std::vector<long long> lengths = {256, 256, 256, 256, 10};
  std::string data;
  for (char c : {'a', 'b', 'c', 'd'}) data += std::string(256, c);
  data += "0123456789*";
  Conversion conversion(lengths, data);
  const std::string merge = conversion.run();
  std::string expected;
  for (char c : {'a', 'b', 'c', 'd'}) expected += std::string(256, c) + kField;
  expected += "0123456789" + kField + kRecord;
  ASSERT_GT(merge.size(), expected.size());
  EXPECT_EQ(merge.substr(0, expected.size() + 1), expected + kMark);
  EXPECT_EQ(conversion.plan.current, 4);
}

TEST(ConvertRecords, OutputEndingOnABlockBoundary) {
  const std::string value(124, 'v');  // 124 + 2 + 2 = 128 bytes
  Conversion conversion({124}, value + "*");
  const std::string block = value + kField + kRecord;
  EXPECT_EQ(conversion.run(), block + kMark + block.substr(1));
}

TEST(ConvertRecords, AppendsToAnEarlierMergeFile) {
  Conversion conversion({5}, "SMITH*JONES*");
  const std::string once = "SMITH" + kField + kRecord + "JONES" + kField + kRecord;
  EXPECT_EQ(conversion.run(), one_block(once));
  conversion.files = OpenFiles{};
  EXPECT_EQ(conversion.run(), one_block(once + once));
}

TEST(ConvertRecords, StepsAndTheirLines) {
  Conversion conversion({1, 1}, "ab*");
  StepLog steps;
  conversion.run(steps);
  using namespace line;
  const std::vector<int> expected = {
      kOpenHeader,    kHeaderEndTest,    kReadFieldName,   kReadFieldLength, kAddToChunk,
      kHeaderEndTest, kReadFieldName,    kReadFieldLength, kAddToChunk,      kHeaderEndTest,
      kCloseHeader,   kOpenDataFile,     kMapChunks,       kOpenMergeFile,   kCountRecords,
      kReadRecord,    kBackslashStop,    kEchoField,       kAppendField,     kEchoField,
      kAppendField,   kAppendRecordMark, kEndProgram};
  EXPECT_EQ(steps.lines(), expected);
}

TEST(ConvertRecords, EchoesEachFieldOnALineOfItsOwn) {
  const std::string wide(80, 'w');
  std::string data = std::string("A\x07\x0d\xe9") + " " + wide + std::string(3, ' ') + "*";
  Conversion conversion({5, 83}, data);
  conversion.run();
  EXPECT_EQ(conversion.screen.row_text(1), "A\x07\x0d\xe9" + std::string(76, ' '));
  EXPECT_EQ(conversion.screen.row_text(2), wide);
  EXPECT_EQ(conversion.screen.row_text(3), std::string(80, ' '));  // the wrap, then the line end
  EXPECT_EQ(conversion.screen.row(), 4);
  EXPECT_EQ(conversion.console.changes(), 2);
}

struct FailureCase {
  const char* what;
  std::vector<long long> lengths;
  std::string data;
  Failure failure;
};
void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.what;
}

class ConversionFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ConversionFailure, StopsAtItsStep) {
  const FailureCase& c = GetParam();
  Conversion conversion(c.lengths, c.data);
  StepLog steps;
  const std::string merge = conversion.run(steps);
  ASSERT_FALSE(steps.failures().empty()) << c.what;
  EXPECT_EQ(steps.failures().back(), c.failure) << c.what;
  if (c.failure.line == line::kReadRecord) {
    const std::size_t records = c.lengths.empty() ? 32767 : 257;
    const std::string record = (c.lengths.empty() ? std::string() : kField) + kRecord;
    EXPECT_EQ(merge.substr(0, records * record.size()), repeat(record, static_cast<int>(records)))
        << c.what;
    EXPECT_EQ(merge[records * record.size()], kMark) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    ConvertRecords, ConversionFailure,
    testing::Values(
        FailureCase{"record length above 32767", {32767}, "", {line::kOpenDataFile, kOverflow}},
        FailureCase{"negative chunk", {-5}, "", {line::kMapChunks, kIllegalFunctionCall}},
        FailureCase{"record 32768", {}, std::string(32768, ' '), {line::kReadRecord, kOverflow}},
        FailureCase{"a record at byte 8388608",
                    {32766},
                    std::string(258 * 32767, ' '),
                    {line::kReadRecord, kIllegalFunctionCall}}),
    NamedByWhat());

TEST(ConvertRecords, LongestRecordIsAccepted) {
  Conversion conversion({32766}, std::string(32766, 'r') + "*");
  const std::string merge = conversion.run();
  EXPECT_FALSE(conversion.failure);
  EXPECT_EQ(merge.substr(0, 32766 + 4), std::string(32766, 'r') + kField + kRecord);
}

TEST(ConvertRecords, FileFailures) {
  {
    Conversion conversion({1}, "a*");
    conversion.storage.remove_file("T.DTA");
    StepLog steps;
    conversion.run(steps);
    EXPECT_EQ(steps.failures(), (std::vector<Failure>{{line::kOpenDataFile, kFileNotFound}}));
    EXPECT_FALSE(conversion.storage.has_file("b/T.WP"));
  }
  {
    Conversion conversion({1}, "a*");
    conversion.storage.remove_directory("b");
    StepLog steps;
    conversion.run(steps);
    EXPECT_EQ(steps.failures(), (std::vector<Failure>{{line::kOpenMergeFile, kDiskNotReady}}));
  }
  {
    Conversion conversion({1}, "a*b*");
    conversion.storage.limit_disk(conversion.storage.bytes_stored());
    StepLog steps;
    conversion.run(steps);
    EXPECT_EQ(steps.failures(), (std::vector<Failure>{{line::kEndProgram, kDiskFull}}));
  }
}

TEST(ConvertRecords, MappedChunksBeyondTheRecordAreAFieldOverflow) {
  Conversion conversion({}, "");
  ChunkPlan plan;
  plan.length = {10, 5};
  plan.current = 1;
  plan.total = 12;  // a plan whose chunks do not fit its record
  StepLog steps;
  EXPECT_THROW(convert_records(steps, conversion.echo, conversion.drives, "A:T.DTA", "B:T.WP",
                               conversion.table, plan, conversion.files),
               DosError);
  EXPECT_EQ(steps.failures(), (std::vector<Failure>{{line::kMapChunks, kFieldOverflow}}));
}

struct ResumedFault {
  const char* what;
  int host_error;
};
void PrintTo(const ResumedFault& fault, std::ostream* os) {
  *os << fault.what;
}

class ResumedConversion : public testing::TestWithParam<ResumedFault> {};

// For every disk call of a conversion, a fault there that the user resumes from leaves the merge
// file byte for byte as an unbroken run writes it, the screen echo included.
TEST_P(ResumedConversion, AFaultAtAnyCallGivesTheSameFile) {
  const int error = GetParam().host_error;
  std::string data;
  for (int r = 0; r < 9; ++r) {
    data += std::string(40, static_cast<char>('a' + r)) + std::string(r, ' ') +
            std::string(30 - r, static_cast<char>('A' + r)) + "12345*";
  }
  const std::vector<long long> lengths = {40, 30, 5};
  Conversion unbroken(lengths, data);
  unbroken.storage.put_file("b/T.WP", "EARLIER" + (kMark + zeros(300)));
  const std::string expected = unbroken.run();
  ASSERT_GT(expected.size(), 3 * kBlockSize);
  for (std::uint64_t n = 1;; ++n) {
    Conversion conversion(lengths, data);
    conversion.storage.put_file("b/T.WP", "EARLIER" + (kMark + zeros(300)));
    conversion.storage.fail_call(n, error);
    StepLog steps(true);
    EXPECT_EQ(conversion.run(steps), expected) << "errno " << error << " at call " << n;
    EXPECT_EQ(conversion.screen.to_string(), unbroken.screen.to_string()) << n;
    if (conversion.storage.faults_fired() == 0) break;
  }
}

INSTANTIATE_TEST_SUITE_P(ConvertRecords, ResumedConversion,
                         testing::Values(ResumedFault{"disk full", ENOSPC},
                                         ResumedFault{"write-protected", EROFS},
                                         ResumedFault{"not ready", ENXIO}),
                         NamedByWhat());

// --- Windows and batches

// 40 records of three fields (30 bytes each), whose field lines vary in length, for eight
// blocks of merge file.
const std::vector<long long> kBatchLengths = {12, 9, 8};
std::string batch_data() {
  std::string data;
  for (int r = 0; r < 40; ++r) {
    std::string name = std::string(1 + r % 12, static_cast<char>('a' + r % 26));
    name.resize(12, ' ');
    std::string city = std::to_string(r * 37);
    city.resize(9, ' ');
    data += name + city + (r % 3 == 0 ? "        " : "ZIP" + std::to_string(10000 + r)) + "*";
  }
  return data;
}

// How the tests read and write: one at a time; windows of 6 records with one block per write;
// windows of 13 records and batches of 3 blocks; the whole file in one window and one batch.
const std::size_t kBatchSizes[] = {kOneAtATime, 200, 400, kBatchBytes};

struct BatchTarget {
  const char* what;
  bool appending;  // to an earlier merge file
};
void PrintTo(const BatchTarget& c, std::ostream* os) {
  *os << c.what;
}

class ConvertInBatchesInto : public testing::TestWithParam<BatchTarget> {};

TEST_P(ConvertInBatchesInto, EveryBatchSizeGivesTheSameRun) {
  const bool appending = GetParam().appending;
  std::optional<std::string> expected_file;
  std::string expected_screen;
  std::vector<int> expected_lines;
  for (std::size_t batch : kBatchSizes) {
    Conversion conversion(kBatchLengths, batch_data());
    if (appending) conversion.storage.put_file("b/T.WP", "EARLIER" + (kMark + zeros(300)));
    conversion.batch_bytes = batch;
    StepLog steps;
    const std::string file = conversion.run(steps);
    if (!expected_file) {
      ASSERT_GE(file.size(), 8 * kBlockSize);
      expected_file = file;
      expected_screen = conversion.screen.to_string();
      expected_lines = steps.lines();
      continue;
    }
    EXPECT_EQ(file, *expected_file) << batch;
    EXPECT_EQ(conversion.screen.to_string(), expected_screen) << batch;
    EXPECT_EQ(steps.lines(), expected_lines) << batch;
  }
}

INSTANTIATE_TEST_SUITE_P(ConvertInBatches, ConvertInBatchesInto,
                         testing::Values(BatchTarget{"a new merge file", false},
                                         BatchTarget{"an earlier merge file", true}),
                         NamedByWhat());

// A fault at a record of the data file or a block of the merge file (a bad spot, met once or at
// every call until the user's hand clears it) surfaces at the same step, with the same screen,
// and leaves the same merge file, whether the run reads and writes one at a time or in windows
// and batches: faults at the first, a middle and the last record of a window, at the start of a
// block, inside one (the write before it goes short), on the first, a middle and the last block
// of a batch.
struct Spot {
  std::string what;
  bool in_data;  // the data file, or else the merge file
  std::uint64_t offset;
};
void PrintTo(const Spot& spot, std::ostream* os) {
  *os << spot.what;
}

std::vector<Spot> spots() {
  std::vector<Spot> out;
  for (std::uint64_t r = 0; r < 40; ++r) {
    const std::uint64_t offset = r * 30 + (r % 4 == 1 ? 17 : 0);
    out.push_back(
        {"record " + std::to_string(r + 1) + " byte " + std::to_string(offset), true, offset});
  }
  for (std::uint64_t b = 0; b < 8; ++b) {
    const std::uint64_t offset = b * kBlockSize + (b % 3) * 50;
    out.push_back(
        {"block " + std::to_string(b) + " byte " + std::to_string(offset), false, offset});
  }
  return out;
}

class ConvertInBatchesFault : public testing::TestWithParam<Spot> {
 protected:
  struct Outcome {
    std::vector<Failure> failures;
    std::string file;
    std::string screen;
  };
  // With `resume`, the failed step is repeated once the fault is cleared; otherwise the failure
  // ends the run.
  static Outcome run(std::size_t batch, int error, bool once, bool resume) {
    const Spot& spot = GetParam();
    Conversion conversion(kBatchLengths, batch_data());
    conversion.batch_bytes = batch;
    if (spot.in_data) {
      conversion.storage.fail_reads_at("T.DTA", spot.offset, error, once);
    } else {
      conversion.storage.fail_writes_at("b/T.WP", spot.offset, error, once);
    }
    Outcome outcome;
    if (resume) {
      RepeatingSteps steps([&] { conversion.storage.clear_faults(); });
      outcome.file = conversion.run(steps);
      outcome.failures = steps.failures();
    } else {
      StepLog steps;
      outcome.file = conversion.run(steps);
      outcome.failures = steps.failures();
    }
    outcome.screen = conversion.screen.to_string();
    return outcome;
  }
};

TEST_P(ConvertInBatchesFault, ComesAtTheSameStepWithTheSameScreenAndFile) {
  const bool in_data = GetParam().in_data;
  for (int error : in_data ? std::vector<int>{EIO, ENOMEDIUM} : std::vector<int>{ENOSPC}) {
    for (bool once : {true, false}) {
      for (bool resume : {true, false}) {
        const Outcome one_at_a_time = run(kOneAtATime, error, once, resume);
        const std::string what = "errno " + std::to_string(error) + (once ? " once" : "") +
                                 (resume ? ", resumed" : ", ended");
        ASSERT_FALSE(one_at_a_time.failures.empty()) << what;
        const int first = one_at_a_time.failures.front().line;
        EXPECT_TRUE(in_data ? first == line::kReadRecord
                            : first == line::kAppendField || first == line::kAppendRecordMark ||
                                  first == line::kEndProgram)
            << what << ": line " << first;
        for (std::size_t batch : kBatchSizes) {
          const Outcome batched = run(batch, error, once, resume);
          EXPECT_EQ(batched.failures, one_at_a_time.failures) << what << ", batch " << batch;
          EXPECT_EQ(batched.file, one_at_a_time.file) << what << ", batch " << batch;
          EXPECT_EQ(batched.screen, one_at_a_time.screen) << what << ", batch " << batch;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ConvertInBatchesFault, ConvertInBatchesFault, testing::ValuesIn(spots()),
                         testing_support::NamedByWhat());

// A block that fails to be written and a record that fails to be read further on: the write's
// failure comes first, as it does one at a time, even when the two lie in one batch or the
// record starts a window of its own.
TEST(ConvertInBatches, FailuresComeInTheirOrderAcrossWritesAndReads) {
  const auto run = [](std::size_t batch, std::uint64_t block, std::uint64_t record, bool resume) {
    Conversion conversion(kBatchLengths, batch_data());
    conversion.batch_bytes = batch;
    conversion.storage.fail_writes_at("b/T.WP", block * kBlockSize + 7, ENOSPC);
    conversion.storage.fail_reads_at("T.DTA", record * 30, EIO);
    if (resume) {
      RepeatingSteps steps([] {});
      conversion.run(steps);
      return steps.failures();
    }
    StepLog steps;
    conversion.run(steps);
    return steps.failures();
  };
  for (std::uint64_t block = 0; block < 8; ++block) {
    for (std::uint64_t record = 0; record < 40; record += 3) {
      for (bool resume : {true, false}) {
        const std::vector<Failure> one_at_a_time = run(kOneAtATime, block, record, resume);
        for (std::size_t batch : kBatchSizes) {
          EXPECT_EQ(run(batch, block, record, resume), one_at_a_time)
              << "block " << block << ", record " << record << ", batch " << batch
              << (resume ? ", resumed" : ", ended");
        }
      }
    }
  }
}

// Records whose field lines are longer than a window and than a batch: a window holds one
// record, a record fills many blocks at once, and a fault inside such a record still comes at
// its own step.
TEST(ConvertInBatches, RecordsLongerThanAWindowOrABatch) {
  const std::vector<long long> lengths = {300, 5000, 2};
  std::string data;
  for (int r = 0; r < 5; ++r) {
    data += std::string(300, static_cast<char>('a' + r)) +
            std::string(4000 + 100 * r, static_cast<char>('A' + r)) +
            std::string(1000 - 100 * r, ' ') + std::to_string(10 + r) + "*";
  }
  const auto run = [&](std::size_t batch, std::uint64_t spot, bool in_data) {
    Conversion conversion(lengths, data);
    conversion.batch_bytes = batch;
    if (spot != 0 && in_data) conversion.storage.fail_reads_at("T.DTA", spot, EIO);
    if (spot != 0 && !in_data) conversion.storage.fail_writes_at("b/T.WP", spot, ENOSPC);
    RepeatingSteps steps([] {});
    const std::string file = conversion.run(steps);
    return std::make_tuple(file, steps.failures(), conversion.screen.to_string());
  };
  for (const auto& [spot, in_data] : std::vector<std::pair<std::uint64_t, bool>>{
           {0, false}, {5303 * 2 + 4000, true}, {300, false}, {9000, false}, {20000, false}}) {
    const auto one_at_a_time = run(kOneAtATime, spot, in_data);
    EXPECT_EQ(std::get<1>(one_at_a_time).empty(), spot == 0) << "spot " << spot;
    for (std::size_t batch : {std::size_t{256}, std::size_t{6000}, kBatchBytes}) {
      EXPECT_EQ(run(batch, spot, in_data), one_at_a_time)
          << "spot " << spot << (in_data ? " in the data" : " in the merge file") << ", batch "
          << batch;
    }
  }
}

}  // namespace
}  // namespace mergeloom
