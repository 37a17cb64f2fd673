// The real program in batch mode: databases named on the command line, converted without a
// screen, into the dialog's merge file or into CSV that a CSV reader parses back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_program.h"
#include "code_page.h"
#include "exit_status.h"

namespace mergeloom {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

std::vector<std::string> batch(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {MERGELOOM_BINARY, "--batch"});
  return arguments;
}

TEST(BatchRun, ConvertsTheSampleIntoTheExpectedMergeFile) {
  TempDir data, output;
  copy_sample(data.path());
  const auto result =
      run_program(batch({"--output-dir", output.path().string(), (data / "SAMPLE").string()}), "");
  EXPECT_EQ(result.status, kExitCompleted) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, (data / "SAMPLE.HDR").string() + ": 12 records of 6 fields into " +
                            (output / "SAMPLE.WP").string() +
                            "\n1 converted, 0 failed, 0 with warnings\n");
  EXPECT_EQ(read_file(output / "SAMPLE.WP"), read_file(kExamples / "expected" / "SAMPLE.WP"));
  EXPECT_EQ(std::distance(fs::directory_iterator(output.path()), fs::directory_iterator()), 1);
}

// --info reads every name that --batch converts, and names what is not a file as batch does.
TEST(BatchRun, InfoTakesTheNamesBatchTakes) {
  TempDir here;
  const std::string header = "NAME\r\n5\r\n";
  for (const std::string name : {"q\"x\\y", "e\x1bx"}) {
    write_file(here / (name + ".HDR"), header);
    write_file(here / (name + ".DTA"), "AAAAA\n");
  }
  ASSERT_EQ(mkfifo((here / "F.HDR").c_str(), 0600), 0);
  const auto batched = run_program(batch({"--stdout", "q\"x\\y"}), "", here.path());
  EXPECT_EQ(batched.status, kExitCompleted) << batched.err;
  const auto info =
      run_program({MERGELOOM_BINARY, "--info", "q\"x\\y", "e\x1bx", "F"}, "", here.path());
  EXPECT_EQ(info.status, kExitFailed);
  EXPECT_EQ(info.err, "mergeloom: F.HDR: is a FIFO, not a file; not read\n");
  EXPECT_TRUE(info.out.starts_with("q\"x\\y.HDR\n  data file:        q\"x\\y.DTA\n")) << info.out;
  EXPECT_NE(info.out.find("\ne\\033x.HDR\n  data file:        e\\033x.DTA\n"), std::string::npos)
      << info.out;
  const auto json = run_program({MERGELOOM_BINARY, "--info", "--json", "e\x1bx"}, "", here.path());
  EXPECT_EQ(json.status, kExitCompleted) << json.err;
  EXPECT_TRUE(json.out.starts_with("{\"header\":\"e\\u001bx.HDR\",\"data\":\"e\\u001bx.DTA\","))
      << json.out;
}

TEST(BatchRun, AMissingDatabaseFailsAndTheOthersAreConverted) {
  TempDir here;
  copy_sample(here.path());
  const auto result = run_program(batch({"--quiet", "NOSUCH", "SAMPLE.HDR"}), "", here.path());
  EXPECT_EQ(result.status, kExitFailed);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "mergeloom: NOSUCH.HDR: No such file or directory (error 53)\n");
  EXPECT_EQ(read_file(here / "SAMPLE.WP"), read_file(kExamples / "expected" / "SAMPLE.WP"));
}

// The lines on standard output are part of the result: a run whose report cannot be written
// fails, though its merge file is written; with --quiet there is nothing to write.
TEST(BatchRun, AReportThatCannotBeWrittenFailsTheRun) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to write to";
  TempDir here;
  copy_sample(here.path());
  const std::string program = std::string("'") + MERGELOOM_BINARY + "' --batch ";
  const auto loud = run_program({"/bin/sh", "-c", program + "SAMPLE >/dev/full"}, "", here.path());
  EXPECT_EQ(loud.status, kExitFailed);
  EXPECT_EQ(loud.err, "mergeloom: standard output: No space left on device\n");
  EXPECT_EQ(read_file(here / "SAMPLE.WP"), read_file(kExamples / "expected" / "SAMPLE.WP"));
  const auto quiet = run_program({"/bin/sh", "-c", program + "--quiet --replace SAMPLE >/dev/full"},
                                 "", here.path());
  EXPECT_EQ(quiet.status, kExitCompleted) << quiet.err;
  EXPECT_EQ(quiet.err, "");
}

// With --clean-end the merge file ends with nothing but Ctrl-Z: every byte up to the end mark as
// without it (the dialog's file), then marks to the end of the block; into a file, onto
// standard output, and appended to, where the next run continues at the first mark.
TEST(BatchRun, ACleanEndFillsTheFinalBlockWithMarks) {
  TempDir here;
  copy_sample(here.path());
  const std::string expected = read_file(kExamples / "expected" / "SAMPLE.WP");
  const std::size_t mark = expected.rfind('\x05') + 2;
  ASSERT_EQ(expected[mark], '\x1a');
  ASSERT_NE(expected.back(), '\x1a') << "the dialog's file ends with stale bytes";
  const std::string clean = expected.substr(0, mark) + std::string(expected.size() - mark, '\x1a');

  const auto into_file = run_program(batch({"--clean-end", "--quiet", "SAMPLE"}), "", here.path());
  EXPECT_EQ(into_file.status, kExitCompleted) << into_file.err;
  EXPECT_EQ(read_file(here / "SAMPLE.WP"), clean);
  const auto to_stdout = run_program(batch({"--stdout", "--clean-end", "SAMPLE"}), "", here.path());
  EXPECT_EQ(to_stdout.status, kExitCompleted) << to_stdout.err;
  EXPECT_EQ(to_stdout.out, clean);

  const auto appended =
      run_program(batch({"--append", "--clean-end", "--quiet", "SAMPLE"}), "", here.path());
  EXPECT_EQ(appended.status, kExitCompleted) << appended.err;
  const std::string twice = read_file(here / "SAMPLE.WP");
  const std::string records = expected.substr(0, mark);
  ASSERT_GE(twice.size(), 2 * records.size());
  EXPECT_EQ(twice.substr(0, 2 * records.size()), records + records);
  EXPECT_EQ(twice.substr(2 * records.size()),
            std::string(twice.size() - 2 * records.size(), '\x1a'));
  EXPECT_EQ(twice.size() % 128, 0u);
}

TEST(BatchRun, ACleanEndIsForMergeFilesOnly) {
  TempDir here;
  copy_sample(here.path());
  const auto result =
      run_program(batch({"--format", "csv", "--clean-end", "SAMPLE"}), "", here.path());
  EXPECT_EQ(result.status, kExitUsage);
  EXPECT_EQ(result.err, "mergeloom: --clean-end goes with --format wp (see --help)\n");
  EXPECT_FALSE(fs::exists(here / "SAMPLE.csv"));
}

TEST(BatchRun, AUsageErrorPointsToHelp) {
  const auto result = run_program(batch({"--format", "doc", "SAMPLE"}), "");
  EXPECT_EQ(result.status, kExitUsage);
  EXPECT_EQ(result.err, "mergeloom: --format wants wp, csv or jsonl, not 'doc' (see --help)\n");
}

std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0xf];
  }
  return out;
}

// Python's csv module reads the file; each row comes back as its fields' UTF-8 bytes in hex.
constexpr char kCsvReader[] =
    "import csv, sys\n"
    "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
    "    for row in csv.reader(f, strict=True):\n"
    "        print('|'.join(':' + v.encode('utf-8').hex() for v in row))\n";

std::string rows_in_hex(const std::vector<std::vector<std::string>>& rows) {
  std::string out;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) out += (i ? "|:" : ":") + hex(row[i]);
    out += "\n";
  }
  return out;
}

std::string padded(std::string value, std::size_t length) {
  value.resize(length, ' ');
  return value;
}

// Six chunks: NAME alone in chunk 0, then one field of 250 characters in each of chunks 1 to 5.
// Names and values with commas, quotes, line ends and high bytes; the third record's backslash
// ends the data.
TEST(BatchRun, CsvParsesBackIntoTheRecordsAndFields) {
  if (std::system("command -v python3 > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no python3 to read the CSV back";
  }
  TempDir here;
  write_file(here / "LONG.HDR",
             "NAME\r\n20\r\nNOTE, LONG\r\n250\r\n\"Q\"\r\n250\r\nC\r\n250\r\nD\r\n250\r\n"
             "E \r\n250\r\n");
  const std::vector<std::vector<std::string>> records = {
      {"M\x81ller, \"Hans\"", "two\r\nlines", "\xe1\xb3\xff", "", "in chunk four", "  five"},
      {"plain", " lead", "", "c", "d", "e"},
  };
  std::string data;
  for (const auto& record : records) {
    data += padded(record[0], 20);
    for (std::size_t i = 1; i < record.size(); ++i) data += padded(record[i], 250);
    data += "\n";
  }
  data += padded("\\stop", 1270) + "\n";
  write_file(here / "LONG.DTA", data);

  const auto result = run_program(batch({"--format", "csv", "LONG"}), "", here.path());
  ASSERT_EQ(result.status, kExitCompleted) << result.err;
  EXPECT_EQ(
      result.out,
      "LONG.HDR: 2 records of 6 fields into LONG.csv\n1 converted, 0 failed, 0 with warnings\n");
  const auto parsed =
      run_program({"/usr/bin/env", "python3", "-c", kCsvReader, (here / "LONG.csv").string()}, "");
  ASSERT_EQ(parsed.status, 0) << parsed.err;
  EXPECT_EQ(parsed.out, rows_in_hex({{"NAME", "NOTE, LONG", "\"Q\"", "C", "D", "E "},
                                     {"M\u00fcller, \"Hans\"", "two\r\nlines", "\u00df\u2502\u00a0",
                                      "", "in chunk four", "  five"},
                                     {"plain", " lead", "", "c", "d", "e"}}));
}

TEST(BatchRun, CsvAppendAddsRowsWithoutASecondRowOfNames) {
  TempDir here;
  copy_sample(here.path());
  ASSERT_EQ(run_program(batch({"--format", "csv", "SAMPLE"}), "", here.path()).status, 0);
  const std::string once = read_file(here / "SAMPLE.csv");
  const auto again = run_program(batch({"--format", "csv", "--append", "SAMPLE"}), "", here.path());
  ASSERT_EQ(again.status, kExitCompleted) << again.err;
  const std::string rows = once.substr(once.find("\r\n") + 2);
  EXPECT_EQ(read_file(here / "SAMPLE.csv"), once + rows);
  EXPECT_TRUE(once.starts_with("NAME,STREET,CITY,STATE,ZIP,PHONE\r\n")) << once;
}

// Python's json module reads JSON Lines; each object comes back as its keys and values, their
// UTF-8 bytes in hex.
constexpr char kJsonLinesReader[] =
    "import json, sys\n"
    "data = open(sys.argv[1], 'rb').read()\n"
    "assert data.endswith(b'\\n'), 'no LF after the last object'\n"
    "for line in data.decode('utf-8').split('\\n')[:-1]:\n"
    "    row = json.loads(line)\n"
    "    assert isinstance(row, dict), line\n"
    "    print('|'.join(k.encode().hex() + ':' + v.encode().hex() for k, v in row.items()))\n";

// Every byte at the first, a middle and the last place of a field of three, under every code
// page: the value is the field's text by the page (without a trailing blank), whatever the
// byte; the keys are the names by the page, a repeated one numbered.
TEST(BatchRun, JsonLinesParseBackUnderEveryCodePage) {
  if (std::system("command -v python3 > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no python3 to read the JSON Lines back";
  }
  TempDir here;
  write_file(here / "ALL.HDR", "ID\r\n1\r\nV\r\n3\r\nV\r\n1\r\n\x81\x9b\r\n1\r\n");
  std::string data;
  std::vector<std::string> values;
  for (int b = 0; b < 256; ++b) {
    for (std::size_t at = 0; at < 3; ++at) {
      std::string value = "aaa";
      value[at] = static_cast<char>(b);
      values.push_back(value);
      data += "x" + value + "yz\r";
    }
  }
  write_file(here / "ALL.DTA", data);
  for (const dostools::CodePage& page : dostools::all_code_pages()) {
    const std::string number = std::to_string(page.number());
    SCOPED_TRACE("code page " + number);
    const auto result = run_program(
        batch({"--format", "jsonl", "--replace", "--quiet", "--codepage", number, "ALL"}), "",
        here.path());
    ASSERT_EQ(result.status, kExitCompleted) << result.err;
    EXPECT_EQ(result.err, "");
    const auto parsed = run_program(
        {"/usr/bin/env", "python3", "-c", kJsonLinesReader, (here / "ALL.jsonl").string()}, "");
    ASSERT_EQ(parsed.status, 0) << parsed.err;
    const std::string keys[] = {"ID", "V", "V_2", page.text_of("\x81\x9b")};
    std::string expected;
    for (const std::string& value : values) {
      const std::string kept = value.ends_with(' ') ? value.substr(0, 2) : value;
      const std::string fields[] = {"x", page.text_of(kept), "y", "z"};
      for (std::size_t i = 0; i < 4; ++i) {
        expected += (i == 0 ? "" : "|") + hex(keys[i]) + ":" + hex(fields[i]);
      }
      expected += "\n";
    }
    EXPECT_EQ(parsed.out, expected);
  }
}

}  // namespace
}  // namespace mergeloom
