/*
 * Runs run_info against databases put into a FakeStorage and compares its exit status, its listing
 * and its error lines with the expected text. Each test builds its files, calls info_of once or
 * more and checks the InfoRun that comes back. Sound databases are listed as text and as JSON,
 * then come broken headers, missing files, odd host names and directories that cannot be used. No
 * state passes from one test to another, as each makes its own storage.
 */
#include "info.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <string>

#include "exit_status.h"
#include "fake_storage.h"

namespace mergeloom {
namespace {

// NAME 10, CITY 5: records of 16 bytes.
constexpr char kHeader[] = "NAME\r\n10\r\nCITY\r\n5\r\n\x1a";

// Pads both values with blanks to the widths in kHeader and ends the record with LF: 10 + 5 + 1 =
// 16 bytes. A name over 10 bytes or a city over 5 would make the unsigned subtraction wrap to a
// huge count, so callers must keep within the widths.
std::string record(const std::string& name, const std::string& city) {
  std::string r =
      name + std::string(10 - name.size(), ' ') + city + std::string(5 - city.size(), ' ');
  return r + "\n";
}

struct InfoRun {
  int status;
  std::string out;
  std::string err;
};

// The result of find_code_page is dereferenced unchecked, so `code_page` must be a number it
// knows. The storage comes by reference, so a failure set up on it beforehand takes effect in this
// run.
InfoRun info_of(FakeStorage& storage, std::vector<std::string> databases, bool json = false,
                int code_page = 437) {
  std::ostringstream out, err;
  InfoRequest request{std::move(databases), json};
  const int status = run_info(storage, request, *find_code_page(code_page), out, err);
  return {status, out.str(), err.str()};
}

TEST(Info, ListsTheFilesTheFieldsAndTheRecords) {
  FakeStorage storage;
  storage.put_file("db/Sales.hdr", kHeader);
  // 2 records of 16 bytes and the Ctrl-Z make 33 bytes: 33 / 16 gives 2 whole records and 1 byte
  // left over.
  storage.put_file("db/SALES.DTA", record("SMITH", "ROME") + record("JONES", "OSLO") + "\x1a");
  // The case differs from Sales.hdr on purpose: the database must still be found, and the listing
  // must show both names as they stand in the storage.
  const InfoRun run = info_of(storage, {"db/SALES"});
  EXPECT_EQ(run.status, kExitCompleted);
  EXPECT_EQ(run.err, "");
  // Comparing the whole text also proves that no backslash or chunk lines appear when no record
  // starts with a backslash and one chunk holds the record.
  EXPECT_EQ(run.out,
            "db/Sales.hdr\n"
            "  data file:        db/SALES.DTA\n"
            "  fields:           2\n"
            "      1  NAME                    10\n"
            "      2  CITY                    5\n"
            "  record length:    16\n"
            "  records:          2\n"
            "  bytes left over:  1 (the end-of-file mark, Ctrl-Z)\n");
}

TEST(Info, ShowsWhatTheConversionWouldLeaveBehind) {
  FakeStorage storage;
  storage.put_file("./S.HDR", kHeader);
  // 4 * 16 + 3 = 67 bytes, so 4 records and 3 bytes over. The backslash opens record 2, which
  // leaves 4 - 2 = 2 records after it; the record count still covers the whole file.
  storage.put_file("./S.DTA", record("A", "") + record("\\STOP", "") + record("C", "") +
                                  record("D", "") + "xyz");
  const InfoRun run = info_of(storage, {"S.HDR"});
  EXPECT_EQ(run.status, kExitCompleted);
  EXPECT_NE(run.out.find("  records:          4\n  bytes left over:  3\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  backslash stop:   record 2 (2 records after it not converted)\n"),
            std::string::npos)
      << run.out;
}

TEST(Info, NamesTheChunksOfALongRecordAndDecodesNamesWithTheCodePage) {
  FakeStorage storage;
  storage.put_file("./L.HDR", "\x8eRGER\r\n200\r\nB\r\n100\r\nC\r\n56\r\n\x1a");
  // One whole record: 200 + 100 + 56 bytes of fields and the LF. Fields 1 and 2 would take 300
  // bytes together and are split, while 2 and 3 share a chunk of 156.
  storage.put_file("./L.DTA", std::string(357, 'x'));
  const InfoRun run = info_of(storage, {"L"}, false, 850);
  EXPECT_NE(run.out.find("      1  \u00c4RGER                   200\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  chunks:           2\n    1: fields 1-1, 200 bytes\n"
                         "    2: fields 2-3, 156 bytes\n"),
            std::string::npos)
      << run.out;
}

TEST(Info, AsJsonOneObjectPerDatabase) {
  FakeStorage storage;
  // The name holds a quote and a backslash, which JSON must escape. The record length is 3 + 1 =
  // 4, so the 3 bytes of A.DTA are no whole record and all count as left over.
  storage.put_file("d/A.HDR", "N\"\\\r\n3\r\n");
  storage.put_file("d/A.DTA", "ab\n");
  storage.put_file("d/b.hdr", "X\r\n1\r\n");
  storage.put_file("d/b.dta", "\\\n");
  // Not a header, so listing the directory must neither give an object for it nor fail because of
  // it.
  storage.put_file("d/NOTES.TXT", "");
  const InfoRun run = info_of(storage, {"d"}, true);
  EXPECT_EQ(run.status, kExitCompleted) << run.err;
  EXPECT_EQ(
      run.out,
      "{\"header\":\"d/A.HDR\",\"data\":\"d/A.DTA\",\"code_page\":437,\"fields\":[{\"number\":"
      "1,\"name\":\"N\\\"\\\\\",\"length\":3}],\"record_length\":4,\"records\":0,"
      "\"bytes_left_over\":3,\"left_over_is_end_mark\":false,\"backslash_stop\":null,"
      "\"header_lf_alone\":false,\"chunks\":[{\"first_field\":1,\"last_field\":1,"
      "\"length\":3}]}\n"
      "{\"header\":\"d/b.hdr\",\"data\":\"d/b.dta\",\"code_page\":437,\"fields\":[{\"number\":"
      "1,\"name\":\"X\",\"length\":1}],\"record_length\":2,\"records\":1,"
      "\"bytes_left_over\":0,\"left_over_is_end_mark\":false,\"backslash_stop\":1,"
      "\"header_lf_alone\":false,\"chunks\":[{\"first_field\":1,\"last_field\":1,"
      "\"length\":1}]}\n");
}

// One broken database X: what stands at X.HDR, whether X.DTA exists, and the exact line expected
// on `err`. The kind comes last with a default, so that cases with an ordinary header can leave it
// out.
struct FailureCase {
  const char* what;
  std::string header;  // none when empty
  bool data;
  std::string message;
  EntryKind header_kind = EntryKind::kRegular;  // another kind stands at X.HDR instead
};
// GoogleTest finds this by argument-dependent lookup and prints the case's description in its
// messages instead of the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.what;
}

class InfoFailures : public testing::TestWithParam<FailureCase> {};

// X is asked for before the sound OK, which shows that a failure does not stop the databases after
// it, yet still decides the exit status.
TEST_P(InfoFailures, AreALineOnStandardErrorAndStatusOne) {
  const FailureCase& c = GetParam();
  FakeStorage storage;
  if (!c.header.empty()) storage.put_file("./X.HDR", c.header);
  if (c.header_kind != EntryKind::kRegular) storage.put_entry("./X.HDR", c.header_kind);
  if (c.data) storage.put_file("./X.DTA", "");
  storage.put_file("./OK.HDR", kHeader);
  storage.put_file("./OK.DTA", "");
  const InfoRun run = info_of(storage, {"X", "OK"});
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_EQ(run.err, c.message);
  // As X comes first in the request, output that begins with OK.HDR means X wrote nothing to `out`
  // in text mode.
  EXPECT_TRUE(run.out.starts_with("./OK.HDR\n") || run.out.starts_with("OK.HDR\n")) << run.out;
  // With JSON the failure must also be an object on `out`, so a reader of that stream alone learns
  // of it.
  const InfoRun json = info_of(storage, {"X"}, true);
  EXPECT_TRUE(json.out.starts_with("{\"header\":")) << json.out;
  EXPECT_NE(json.out.find(",\"error\":"), std::string::npos) << json.out;
}

// In the cases of LF alone no CR LF ends the first name, so the whole header is taken as that name
// and its length is missing. The message shows each LF as \012 and cuts a long name: 60 of the 69
// bytes, then "...".
INSTANTIATE_TEST_SUITE_P(
    Databases, InfoFailures,
    testing::Values(
        FailureCase{"no header", "", true,
                    "mergeloom: X.HDR: No such file or directory (error 53)\n"},
        FailureCase{"no data file", kHeader, false,
                    "mergeloom: X.DTA: No such file or directory (error 53)\n"},
        FailureCase{"an empty header", "\x1a", true, "mergeloom: X.HDR: has no fields\n"},
        FailureCase{"a negative length", "A\r\n-1\r\n", true,
                    "mergeloom: X.HDR: Illegal function call (error 5)\n"},
        FailureCase{"a FIFO for a header", "", true,
                    "mergeloom: X.HDR: is a FIFO, not a file; not read\n", EntryKind::kFifo},
        FailureCase{"a device for a header", "", true,
                    "mergeloom: X.HDR: is a device, not a file; not read\n", EntryKind::kDevice},
        FailureCase{"line ends of LF alone", "NAME\n10\nCITY\n5\n", true,
                    "mergeloom: X.HDR: Input past end (error 62): the name \"NAME\\012"
                    "10\\012CITY\\0125\\012\" has no length after it; its line ends are LF "
                    "alone, not CR LF\n"},
        FailureCase{
            "a long header of LF alone, its name cut",
            "CUSTOMER NAME\n40\nSTREET ADDRESS\n40\nPOSTAL CODE\n5\nCOUNTRY\n20\nPHONE\n12\n", true,
            "mergeloom: X.HDR: Input past end (error 62): the name \"CUSTOMER "
            "NAME\\01240\\012STREET ADDRESS\\01240\\012POSTAL "
            "CODE\\0125\\012COUNTRY\\01220\\012...\" has no length after it; its line ends are LF "
            "alone, not CR LF\n"}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in a test name, and the names must
      // differ within the suite, so two descriptions must not become equal here: "no header" turns
      // into no_header.
      std::string name;
      for (char c : std::string(info.param.what)) name += std::isalnum(c) ? c : '_';
      return name;
    });

// Every name that batch converts, control bytes shown in octal in the text and escaped as JSON
// escapes them.
TEST(Info, TakesEveryHostNameThatBatchTakes) {
  for (const std::string name : {"q\"x\\y", "e\x1b[2Jx", "new\nline", "a\tb", "a:b*?<>|"}) {
    FakeStorage storage;
    storage.put_file("d/" + name + ".HDR", kHeader);
    storage.put_file("d/" + name + ".DTA", record("A", "B"));
    const InfoRun text = info_of(storage, {"d/" + name});
    EXPECT_EQ(text.status, kExitCompleted) << text.err;
    std::string shown;
    std::string json;
    for (const char c : name) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 32) {
        shown += "\\0" + std::to_string(byte / 8) + std::to_string(byte % 8);
        json +=
            std::string("\\u00") + "0123456789abcdef"[byte >> 4] + "0123456789abcdef"[byte & 15];
      } else {
        shown += c;
        json += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
      }
    }
    EXPECT_TRUE(
        text.out.starts_with("d/" + shown + ".HDR\n  data file:        d/" + shown + ".DTA\n"))
        << text.out;
    const InfoRun as_json = info_of(storage, {"d/" + name}, true);
    EXPECT_EQ(as_json.status, kExitCompleted) << as_json.err;
    EXPECT_TRUE(as_json.out.starts_with("{\"header\":\"d/" + json + ".HDR\",\"data\":\"d/" + json +
                                        ".DTA\","))
        << as_json.out;
  }
}

TEST(Info, ADirectoryThatCannotBeListedSaysWhy) {
  FakeStorage storage;
  storage.put_file("d/A.HDR", kHeader);
  storage.put_file("d/A.DTA", "");
  // Makes the next directory listing fail although d holds a complete database, so the error must
  // come from the listing itself and nothing may reach `out`.
  storage.fail_next(FakeStorage::Call::kListDirectory, EMFILE);
  const InfoRun run = info_of(storage, {"d"});
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_EQ(run.err, "mergeloom: d/: Too many open files; its databases cannot be listed\n");
  EXPECT_EQ(run.out, "");
}

// A directory that exists but holds no header must give the failed status and a message, not an
// empty listing that looks like success.
TEST(Info, ADirectoryWithoutDatabasesIsAFailure) {
  FakeStorage storage;
  storage.add_directory("empty");
  const InfoRun run = info_of(storage, {"empty"});
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_EQ(run.err, "mergeloom: empty/: no database (no .HDR file) in this directory\n");
}

}  // namespace
}  // namespace mergeloom
