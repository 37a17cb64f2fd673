/*
 * Checks how read_header turns the raw bytes of a header file into fields and chunk lengths, and
 * how it stops or goes on when something fails. Most cases pass their bytes through read_bytes,
 * which puts them into a fresh fake storage, runs the read and returns entries, plan and failure
 * together for comparison. The tables cover line ends, number forms, the limits on names and
 * lengths, and the grouping into chunks of 256. The opening cases and the last two tests call
 * read_header themselves, because they need a missing file, a used table or a chosen disk failure.
 */
#include "header.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "dos_error.h"
#include "drives.h"
#include "fake_steps.h"
#include "fake_storage.h"
#include "line_numbers.h"

namespace mergeloom {
namespace {

using Entries = std::vector<std::pair<std::string, long long>>;
using Failure = StepLog::Failure;
using testing_support::NamedByWhat;

// What one read leaves behind; after a failure the entries and the plan hold what was gathered up
// to the failing step.
struct HeaderRead {
  Entries entries;
  ChunkPlan plan;
  // Empty when the read came to its end; otherwise the line number of the failing step and its
  // error number.
  std::optional<Failure> failure;
};

// Reads `bytes` as the header in a storage that holds nothing else. A failing_call of 0 leaves the
// disk calls alone; any other value picks the call that fails with EIO.
HeaderRead read_bytes(const std::string& bytes, bool resume = false,
                      std::uint64_t failing_call = 0) {
  FakeStorage storage;
  storage.put_file("T.HDR", bytes);
  if (failing_call != 0) storage.fail_call(failing_call, EIO);
  Drives drives(storage);
  StepLog steps(resume);
  FieldTable table;
  HeaderRead result;
  try {
    // The path is in lower case while the stored file is T.HDR, so these reads also depend on the
    // name being found whatever its case.
    read_header(steps, drives, "A:t.hdr", table, result.plan);
  } catch (const DosError&) {
    // back() needs a logged failure, so a DosError may leave read_header only through a step that
    // recorded it.
    result.failure = steps.failures().back();
  }
  // Runs after a failure too, which lets the failure cases count the entries read before the stop.
  for (const Field& f : table.fields) result.entries.emplace_back(f.name, f.length);
  EXPECT_EQ(storage.open_handles(), 0);  // closed even when a failure ends the read
  return result;
}

// Builds `count` entries named F1, F2 and so on, all of one length: 2 and "1" give the four lines
// F1, 1, F2, 1.
std::string entries_text(int count, const std::string& length) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "F" + std::to_string(i) + "\r\n" + length + "\r\n";
  return text;
}

struct ReadingCase {
  const char* what;
  std::string bytes;
  Entries entries;
};
// GoogleTest finds this by its name and prints the case through it; otherwise the struct would
// show as a dump of its bytes.
void PrintTo(const ReadingCase& c, std::ostream* os) {
  *os << c.what;
}

// Texts with NUL bytes carry an explicit length, as a plain literal would end at the first NUL; a
// new case must count its bytes. Literals are split after \0 and \x1a where the next character
// would be taken into the escape, such as the 2 in "1\0" "2" or the B after Ctrl-Z. Halves round
// away from zero: 2.5 gives 3 and -2.5 gives -3.
std::vector<ReadingCase> reading_rules() {
  // The name takes 255 of these 300 characters; the other 45 are read as the length and, holding
  // no number, give 0.
  const std::string long_name(300, 'N');
  // Exactly at the limit: the line end still belongs to the name, so the next line is the length
  // and not an empty item.
  const std::string name255(255, 'M');
  return {
      {"plain entries", "NAME\r\n10\r\nCITY\r\n15\r\n", {{"NAME", 10}, {"CITY", 15}}},
      {"empty file", "", {}},
      {"only Ctrl-Z", "\x1a", {}},
      {"Ctrl-Z ends the file",
       "A\r\n1\r\n\x1a"
       "B\r\n2\r\n",
       {{"A", 1}}},
      {"NUL bytes ignored",
       std::string("N\0AME\r\n1\0"
                   "2\r\n\0",
                   13),
       {{"NAME", 12}}},
      {"NUL between CR and LF", std::string("A\r\0\n3\r\n", 7), {{"A", 3}}},
      {"CR alone ends a line", "A\r3\rB\r4", {{"A", 3}, {"B", 4}}},
      {"LF elsewhere is ordinary", "A\nB\r\n3\r\n", {{"A\nB", 3}}},
      {"CR after an ordinary LF is ordinary", "A\n\rB\r\n3\r\n", {{"A\n\rB", 3}}},
      {"last length without line end", "A\r\n3", {{"A", 3}}},
      {"blanks around the name kept", "  CITY  \r\n15\r\n", {{"  CITY  ", 15}}},
      {"blanks before the length", "N\r\n   12\r\n", {{"N", 12}}},
      {"blanks after the length", "N\r\n12   \r\nM\r\n1\r\n", {{"N", 12}, {"M", 1}}},
      {"tab before the length", "N\r\n\t 7\r\n", {{"N", 7}}},
      {"12 X: X is the next name", "N\r\n12 X\r\n5\r\n", {{"N", 12}, {"X", 5}}},
      {"comma after the item", "N\r\n12,M\r\n3\r\n", {{"N", 12}, {"M", 3}}},
      {"blanks then a comma", "N\r\n12  ,M\r\n3\r\n", {{"N", 12}, {"M", 3}}},
      {"no number gives 0", "N\r\nabc\r\nM\r\n\r\n", {{"N", 0}, {"M", 0}}},
      {"leading number of an item", "N\r\n12abc\r\n", {{"N", 12}}},
      {"decimal and exponent forms",
       "A\r\n1.5E1\r\nB\r\n1D2\r\nC\r\n+7\r\nD\r\n-3\r\nE\r\n.5\r\n",
       {{"A", 15}, {"B", 100}, {"C", 7}, {"D", -3}, {"E", 1}}},
      {"rounded to the nearest",
       "A\r\n2.4\r\nB\r\n2.5\r\nC\r\n-2.5\r\n",
       {{"A", 2}, {"B", 3}, {"C", -3}}},
      {"32-bit edges",
       "A\r\n2147483647\r\nB\r\n-2147483648\r\n",
       {{"A", 2147483647LL}, {"B", -2147483648LL}}},
      {"name beyond 255: rest read as the length",
       long_name + "\r\n",
       {{std::string(255, 'N'), 0}}},
      {"long name line: rest then the length line",
       std::string(255, 'N') + "12\r\nB\r\n3\r\n",
       {{std::string(255, 'N'), 12}, {"B", 3}}},
      {"exactly 255 characters end at the line end", name255 + "\r\n12\r\n", {{name255, 12}}},
  };
}

class HeaderReadingRule : public testing::TestWithParam<ReadingCase> {};

TEST_P(HeaderReadingRule, GivesTheEntries) {
  const ReadingCase& c = GetParam();
  const HeaderRead read = read_bytes(c.bytes);
  EXPECT_EQ(read.entries, c.entries) << c.what;
  // The message is evaluated only when the check fails, so read.failure is dereferenced only when
  // it holds a value.
  EXPECT_FALSE(read.failure) << c.what << ": error " << read.failure->number;
}

INSTANTIATE_TEST_SUITE_P(ReadHeader, HeaderReadingRule, testing::ValuesIn(reading_rules()),
                         NamedByWhat());

struct HeaderFailureCase {
  const char* what;
  std::string bytes;
  Failure failure;
  // Entries in the table at the stop, counting one whose name was read but whose length failed.
  std::size_t entries;
};
void PrintTo(const HeaderFailureCase& c, std::ostream* os) {
  *os << c.what;
}

// A name enters the table before its length is read, so a bad length still leaves its entry: "N"
// alone counts 1. An empty line after the last entry is itself a name, which makes 2. The 201
// fields have length 1 and stay within one chunk, so the field limit stops them at the name, with
// 200 kept. Twelve fields of 256 need chunk index 11, beyond the last index 10, and the twelfth
// entry is already in the table by then.
std::vector<HeaderFailureCase> header_failures() {
  return {
      {"name without length", "N\r\n", {line::kReadFieldLength, kInputPastEnd}, 1},
      {"empty line after the last entry",
       "N\r\n12\r\n\r\n",
       {line::kReadFieldLength, kInputPastEnd},
       2},
      {"Ctrl-Z inside the name",
       "AB\x1a"
       "CD\r\n",
       {line::kReadFieldLength, kInputPastEnd},
       1},
      {"only blanks after the name", "N\r\n   ", {line::kReadFieldLength, kInputPastEnd}, 1},
      {"length above 32 bits", "N\r\n2147483648\r\n", {line::kReadFieldLength, kOverflow}, 1},
      {"length below 32 bits", "N\r\n-2147483649\r\n", {line::kReadFieldLength, kOverflow}, 1},
      {"rounding past 32 bits", "N\r\n2147483647.5\r\n", {line::kReadFieldLength, kOverflow}, 1},
      {"huge exponent", "N\r\n1E400\r\n", {line::kReadFieldLength, kOverflow}, 1},
      {"201 fields", entries_text(201, "1"), {line::kReadFieldName, kSubscriptOutOfRange}, 200},
      {"a twelfth chunk", entries_text(12, "256"), {line::kAddToChunk, kSubscriptOutOfRange}, 12},
  };
}

class HeaderFailure : public testing::TestWithParam<HeaderFailureCase> {};

TEST_P(HeaderFailure, StopsAtItsStep) {
  const HeaderFailureCase& c = GetParam();
  const HeaderRead read = read_bytes(c.bytes);
  // Ends the test when nothing failed, since the next line dereferences the failure.
  ASSERT_TRUE(read.failure) << c.what;
  EXPECT_EQ(*read.failure, c.failure) << c.what;
  EXPECT_EQ(read.entries.size(), c.entries) << c.what;
}

INSTANTIATE_TEST_SUITE_P(ReadHeader, HeaderFailure, testing::ValuesIn(header_failures()),
                         NamedByWhat());

struct OpenCase {
  const char* what;
  const char* path;
  int number;
};
void PrintTo(const OpenCase& c, std::ostream* os) {
  *os << c.what;
}

class HeaderOpen : public testing::TestWithParam<OpenCase> {};

// The storage is empty, so a proper path gives "file not found", while an improper one gives "bad
// file name". Either way the opening step must be the only failure logged.
TEST_P(HeaderOpen, MissingFileOrImproperPathFailAtTheOpen) {
  const auto& [what, path, number] = GetParam();
  FakeStorage storage;
  Drives drives(storage);
  FieldTable table;
  ChunkPlan plan;
  StepLog steps;
  EXPECT_THROW(read_header(steps, drives, path, table, plan), DosError);
  EXPECT_EQ(steps.failures(), (std::vector<Failure>{{line::kOpenHeader, number}})) << path;
}

INSTANTIATE_TEST_SUITE_P(ReadHeader, HeaderOpen,
                         testing::Values(OpenCase{"missing file", "A:T.HDR", kFileNotFound},
                                         OpenCase{"no name", "A:.HDR", kBadFileName},
                                         OpenCase{"improper drive", "%:T.HDR", kBadFileName}),
                         NamedByWhat());

struct ChunkCase {
  const char* what;
  std::vector<int> lengths;
  std::vector<long long> chunks;  // chunks 0 up to the current one
  long long total;
};
void PrintTo(const ChunkCase& c, std::ostream* os) {
  *os << c.what;
}

class HeaderChunkPlan : public testing::TestWithParam<ChunkCase> {};

TEST_P(HeaderChunkPlan, GroupsTheFieldsIntoChunks) {
  const ChunkCase& c = GetParam();
  std::string text;
  // The fields all share the name F, so these cases also need repeated names to be accepted.
  for (int length : c.lengths) text += "F\r\n" + std::to_string(length) + "\r\n";
  const HeaderRead read = read_bytes(text);
  ASSERT_FALSE(read.failure);
  // `current` is an index, so the end lies one past it; with no fields it is 0 and a single chunk
  // of length 0 is compared.
  std::vector<long long> chunks(read.plan.length.begin(),
                                read.plan.length.begin() + read.plan.current + 1);
  EXPECT_EQ(chunks, c.chunks) << text;
  EXPECT_EQ(read.plan.total, c.total) << text;
  for (int k = read.plan.current + 1; k < kMaxChunks; ++k) EXPECT_EQ(read.plan.length[k], 0);
}

// A field goes into the current chunk while the sum stays at or below 256: 100 + 100 + 56 fits,
// but 100 + 100 + 57 is 257, so 57 opens the next chunk. The same rule makes a first field of 300
// leave chunk 0 empty. Eleven fields of 256 use the last index, 10, without an error.
INSTANTIATE_TEST_SUITE_P(
    ReadHeader, HeaderChunkPlan,
    testing::Values(
        ChunkCase{"a chunk filled to 256, then the next", {100, 100, 56, 1}, {256, 1}, 257},
        ChunkCase{"a field past 256 starts the next chunk", {100, 100, 57}, {200, 57}, 257},
        ChunkCase{"exactly 256 in one chunk", {200, 56}, {256}, 256},
        ChunkCase{"a field above 256 after an empty chunk", {300, 10}, {0, 300, 10}, 310},
        ChunkCase{"fields of 256 fill a chunk each", {256, 256, 1}, {256, 256, 1}, 513},
        ChunkCase{"no fields", {}, {0}, 0},
        ChunkCase{"a negative length counts back", {10, -5, 251}, {256}, 256},
        ChunkCase{"eleven full chunks", std::vector<int>(11, 256), std::vector<long long>(11, 256),
                  11 * 256}),
    NamedByWhat());

TEST(ReadHeader, StartsFromAnEmptyTableAndPlan) {
  FakeStorage storage;
  storage.put_file("T.HDR", "A\r\n300\r\n");
  Drives drives(storage);
  DirectSteps steps;
  // Old contents on purpose: entries or chunk values that outlive the start of the read would show
  // in the checks below.
  FieldTable table{{{"OLD", 1}, {"OLDER", 2}}};
  ChunkPlan plan;
  plan.length[0] = 99;
  plan.current = 3;
  read_header(steps, drives, "A:T.HDR", table, plan);
  ASSERT_EQ(table.fields.size(), 1u);
  EXPECT_EQ(plan.length[0], 0);
  // 0 + 300 is above 256, so the field moves on from chunk 0 to chunk 1; counting on from the old
  // 3 would give another index.
  EXPECT_EQ(plan.current, 1);
  EXPECT_EQ(plan.length[1], 300);
}

// A read that fails and is repeated goes on from where the failed step stood: whichever disk
// call fails, the table comes out as from an unbroken read.
TEST(ReadHeader, ARepeatedStepRereadsFromWhereItStood) {
  std::string text;
  // Mixes line ends, blanks and commas so that a failure can fall inside many kinds of item. LF CR
  // does not end a name: entry 0 runs on through "0  ,FIELD NAME 1" and takes the length 1. The
  // number of entries therefore does not follow directly from the 60 rounds.
  for (int i = 0; i < 60; ++i) {
    text += "FIELD NAME " + std::to_string(i) + (i % 3 ? "\r\n" : "\n\r") +
            std::string(i % 4, ' ') + std::to_string(i) + (i % 2 ? "\r\n" : "  ,");
  }
  const HeaderRead unbroken = read_bytes(text);
  ASSERT_FALSE(unbroken.failure);
  ASSERT_GT(unbroken.entries.size(), 30u);
  // Fails one disk call per round, each time on a new storage, and has no upper bound: the loop
  // ends with the first n beyond the calls a read makes.
  for (std::uint64_t n = 1;; ++n) {
    FakeStorage storage;
    storage.put_file("T.HDR", text);
    storage.fail_call(n, EIO);
    Drives drives(storage);
    // With true a failed step is repeated, so read_header is expected to return here and not to
    // throw.
    StepLog steps(true);
    FieldTable table;
    ChunkPlan plan;
    read_header(steps, drives, "A:T.HDR", table, plan);
    Entries entries;
    for (const Field& f : table.fields) entries.emplace_back(f.name, f.length);
    EXPECT_EQ(entries, unbroken.entries) << "call " << n;
    EXPECT_EQ(storage.open_handles(), 0);
    // No fault fired, so n is past the last call; this final round has still been checked as an
    // unbroken read.
    if (storage.faults_fired() == 0) break;
    EXPECT_LE(steps.failures().size(), 1u);  // a failed close is no failure of the read
  }
}

}  // namespace
}  // namespace mergeloom
