// The real program with the data options: a code page for the screen, the names and CSV, and
// the listing of --info.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_program.h"
#include "common_names.h"
#include "exit_status.h"

namespace mergeloom {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// A code page 850 database: field names with a diaeresis, sharp s, E acute, eth and a double
// line; its files under the name in UTF-8 (DAT and an eth).
void write_cp850_database(const fs::path& to) {
  // The name is in UTF-8 but the contents are code page 850 bytes, so a test can tell the two
  // conversions apart. The fields are 4 and 3 bytes wide.
  write_file(to / "DAT\u00f0.HDR", "\x84\xe1\r\n4\r\n\x90\xd0\xcd\r\n3\r\n\x1a");
  // One record of 4 + 3 bytes and its line end. The first value is three letters and a space of
  // padding, which must not reach the output.
  write_file(to / "DAT\u00f0.DTA", "\x84\xe1x \xd0\xcd\xba\n");
}

// The name is typed as the single byte 0xD0, as a code page 850 keyboard gives it. The program has
// to turn it into the two-byte UTF-8 letter to find the files, and again to name the output.
TEST(CodePageRun, ADialogOfCodePage850FindsTheUtf8NameAndDrawsItsLetters) {
  TempDir data, output;
  write_cp850_database(data.path());
  const auto result =
      run_program({MERGELOOM_BINARY, "--codepage", "850", "--drive", "A=" + data.path().string(),
                   "--drive", "b=" + output.path().string()},
                  "\r\rDAT\xd0\rA\rB\r\r");
  ASSERT_EQ(result.status, kExitCompleted) << result.err << result.out;
  const auto printouts = split_printouts(result.out);
  // An assertion rather than an expectation, because the lines below index the list and must not
  // run on a shorter one.
  ASSERT_EQ(printouts.size(), 7u) << result.out;
  EXPECT_NE(printouts[5].find("\"DAT\u00f0\" database"), std::string::npos) << printouts[5];
  EXPECT_NE(printouts[5].find("1   \u00e4\u00df = 4"), std::string::npos) << printouts[5];
  EXPECT_NE(printouts[5].find("2   \u00c9\u00f0\u2550 = 3"), std::string::npos) << printouts[5];
  // The content is 13 bytes: 3 + 2 for the first field, 3 + 2 for the second, 2 for the record's
  // end and 1 for the mark. Zeros fill the remaining 115 bytes of the 128-byte block.
  EXPECT_EQ(read_file(output / "DAT\u00f0.WP"),
            "\x84\xe1x\x12\n\xd0\xcd\xba\x12\n\x05\n\x1a" + std::string(128 - 13, '\0'))
      << "the merge file holds the bytes, under the name in UTF-8";
}

// With no --codepage the byte 0xD0 is drawn as U+2568, not as the eth, so the typed name no longer
// matches the files written under the eth.
TEST(CodePageRun, WithoutItTheSameNameIsAnother) {
  TempDir data;
  write_cp850_database(data.path());
  const auto result = run_program({MERGELOOM_BINARY, "--drive", "A=" + data.path().string()},
                                  "\r\rDAT\xd0\rA\rB\r");
  const auto printouts = split_printouts(result.out);
  ASSERT_FALSE(printouts.empty());
  EXPECT_NE(printouts.back().find("DAT\u2568"), std::string::npos) << printouts.back();
}

TEST(CodePageRun, AnUnknownCodePageIsAUsageErrorThatListsThePages) {
  const auto result = run_program({MERGELOOM_BINARY, "--codepage", "1252"}, "");
  EXPECT_EQ(result.status, kExitUsage);
  EXPECT_EQ(result.out, "");
  // The list of pages comes from the program's own function, so a page added there needs no change
  // here.
  EXPECT_EQ(result.err, "mergeloom: --codepage wants one of " + mergeloom::code_page_numbers() +
                            ", not '1252' (see --help)\n");
}

// Puts the program and --batch before the caller's arguments. The vector is taken by value, so the
// insertion changes only this copy.
std::vector<std::string> batch(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {MERGELOOM_BINARY, "--batch"});
  return arguments;
}

// A database whose cells need each CSV option: a formula, a negative number, a semicolon and a
// comma, and the letters of code page 850.
void write_csv_database(const fs::path& to) {
  write_file(to / "K.HDR", "NAME\r\n6\r\nNOTE\r\n5\r\n\x1a");
  // Each record is 6 + 5 bytes. The first name fills 5 bytes and has one space; "-5" has four. The
  // note "a;b,c" fills its field and holds both delimiters, so that one value tests quoting under
  // either.
  write_file(to / "K.DTA", "\x84\xe1\x90\xd0\xcd =1+2 \n-5    a;b,c\n");
}

TEST(CsvRun, TheOptionsGiveTheBytesASpreadsheetWants) {
  TempDir data, output;
  write_csv_database(data.path());
  // The format is given here in capitals and below in small letters, and the options here take
  // their values as separate words where the append uses the = form, so both spellings are
  // covered.
  const auto result =
      run_program(batch({"--format", "CSV", "--codepage", "850", "--bom", "--delimiter", ";",
                         "--escape-formulas", "--quiet", "--output-dir", output.path().string(),
                         (data / "K").string()}),
                  "");
  ASSERT_EQ(result.status, kExitCompleted) << result.err;
  // The apostrophe goes before the cells that start with = or -, so the negative number gets one
  // too. Only the cell holding the chosen delimiter is quoted.
  EXPECT_EQ(read_file(output / "K.csv"),
            "\xef\xbb\xbfNAME;NOTE\r\n"
            "\u00e4\u00df\u00c9\u00f0\u2550;'=1+2\r\n"
            "'-5;\"a;b,c\"\r\n");

  // An append adds rows under the same first row, without a second mark.
  const auto again =
      run_program(batch({"--format=csv", "--codepage=850", "--bom", "--delimiter=;", "--append",
                         "--quiet", "--output-dir", output.path().string(), (data / "K").string()}),
                  "");
  ASSERT_EQ(again.status, kExitCompleted) << again.err;
  const std::string twice = read_file(output / "K.csv");
  // The search starts at 1 to pass over the mark at offset 0; a hit would be a second mark written
  // by the append.
  EXPECT_EQ(twice.find("\xef\xbb\xbf", 1), std::string::npos) << twice;
  // The first row starts at offset 3, after the three bytes of the mark, so a search from 4 finds
  // only a repeated header.
  EXPECT_EQ(twice.find("NAME", 4), std::string::npos) << twice;
  // The append ran without --escape-formulas, so its rows end the file with no apostrophes, unlike
  // the rows of the first run.
  EXPECT_TRUE(twice.ends_with("\u00e4\u00df\u00c9\u00f0\u2550;=1+2\r\n-5;\"a;b,c\"\r\n")) << twice;
}

TEST(CsvRun, TabsAndTheDefaultsQuoteByTheirDelimiter) {
  TempDir data, output;
  write_csv_database(data.path());
  const auto tab =
      run_program(batch({"--format", "csv", "--delimiter", "tab", "--quiet", "--output-dir",
                         output.path().string(), (data / "K").string()}),
                  "");
  ASSERT_EQ(tab.status, kExitCompleted) << tab.err;
  // The semicolon and the comma need no quotes when the delimiter is a tab. With no code page
  // given, 0xD0 comes out as U+2568, while the other letters are the same as under 850.
  EXPECT_EQ(read_file(output / "K.csv"),
            "NAME\tNOTE\r\n\u00e4\u00df\u00c9\u2568\u2550\t=1+2\r\n-5\ta;b,c\r\n");
  // One of the three options is enough for the refusal, and the message names all three whichever
  // was given.
  const auto wp = run_program(batch({"--bom", "--quiet", (data / "K").string()}), "");
  EXPECT_EQ(wp.status, kExitUsage);
  EXPECT_EQ(wp.err,
            "mergeloom: --bom, --delimiter and --escape-formulas go with --format csv (see "
            "--help)\n");
}

// The host has no record limit: batch converts 100 000 records (past 8 MiB with records of 90
// bytes); the dialog stops after record 32767 with error 6 as it always has.
TEST(BatchLimitsRun, ADatabaseOf100000RecordsConvertsWholeInBatchAndStopsAt32767InTheDialog) {
  TempDir data, output;
  std::string records;
  for (int r = 1; r <= 100000; ++r) {
    // The value is the record's own number, so the output shows exactly which records were
    // converted. Padding to 89 and a carriage return make 90 bytes, 9,000,000 in all.
    std::string value = std::to_string(r);
    records += value + std::string(89 - value.size(), ' ') + "\r";
  }
  write_file(data / "BIG.HDR", "N\r\n89\r\n");
  write_file(data / "BIG.DTA", records);
  const auto batch_run = run_program(
      batch({"--format", "csv", "--output-dir", output.path().string(), (data / "BIG").string()}),
      "");
  ASSERT_EQ(batch_run.status, kExitCompleted) << batch_run.err;
  EXPECT_EQ(batch_run.out, (data / "BIG.HDR").string() + ": 100000 records of 1 field into " +
                               (output / "BIG.csv").string() +
                               "\n1 converted, 0 failed, 0 with warnings\n");
  EXPECT_TRUE(read_file(output / "BIG.csv").ends_with("\r\n99999\r\n100000\r\n"));

  // An x serves as the key at the title, the instructions and the later waits; only the name and
  // the drives need Enter.
  const auto dialog = run_program({MERGELOOM_BINARY, "--drive", "A=" + data.path().string(),
                                   "--drive", "B=" + output.path().string()},
                                  "xxBIG\rA\rB\rxx");
  EXPECT_EQ(dialog.status, kExitFailed);
  const auto printouts = split_printouts(dialog.out);
  ASSERT_FALSE(printouts.empty());
  EXPECT_NE(printouts.back().find("Error # 6  has occurred in line 2080"), std::string::npos)
      << printouts.back();
  const std::string merge = read_file(output / "BIG.WP");
  // The last record taken is there whole, with its field end and record end. Since values are
  // record numbers, any "32768" would mean that one more was written.
  EXPECT_NE(merge.find("32767\x12\n\x05\n"), std::string::npos);
  EXPECT_EQ(merge.find("32768"), std::string::npos);
}

// --stdout: the output through a pipe and into a file, the report on standard error.
TEST(StdoutRun, WritesTheOutputToAPipeOrAFile) {
  TempDir here;
  copy_sample(here.path());
  const auto piped = run_program(batch({"--stdout", "SAMPLE"}), "", here.path());
  // The output has standard output to itself and must match the expected file byte for byte, so
  // the report may not mix with it.
  EXPECT_EQ(piped.status, kExitCompleted) << piped.err;
  EXPECT_EQ(piped.out, read_file(kExamples / "expected" / "SAMPLE.WP"));
  EXPECT_EQ(piped.err,
            "SAMPLE.HDR: 12 records of 6 fields into standard output\n"
            "1 converted, 0 failed, 0 with warnings\n");
  // The single quotes keep the program's path one word for the shell, even with spaces in it.
  const std::string program = std::string("'") + MERGELOOM_BINARY + "' --batch ";
  const auto filed =
      run_program({"/bin/sh", "-c", program + "--stdout --quiet --format csv SAMPLE > out.csv"}, "",
                  here.path());
  EXPECT_EQ(filed.status, kExitCompleted) << filed.err;
  EXPECT_EQ(filed.err, "");
  EXPECT_TRUE(read_file(here / "out.csv").starts_with("NAME,STREET,CITY,STATE,ZIP,PHONE\r\n"));
  EXPECT_FALSE(fs::exists(here / "SAMPLE.WP"));
  EXPECT_FALSE(fs::exists(here / "SAMPLE.csv"));
  // Every write to /dev/full fails for lack of space, which must give a failed run and not a
  // silent loss. Hosts without the device pass over this step.
  if (fs::exists("/dev/full")) {
    const auto full = run_program(
        {"/bin/sh", "-c", program + "--stdout --quiet SAMPLE > /dev/full"}, "", here.path());
    EXPECT_EQ(full.status, kExitFailed);
  }
}

TEST(InfoRun, ListsTheExamplesAndItsJsonParses) {
  const auto text = run_program({MERGELOOM_BINARY, "--info", kExamples.string()}, "");
  EXPECT_EQ(text.status, kExitCompleted) << text.err;
  EXPECT_EQ(text.err, "");
  const std::string examples = kExamples.string() + "/";
  // The widths add up to 75, and the record's line end makes the length 76. Twelve records take
  // 912 bytes, and the one byte after them is the end-of-file mark.
  EXPECT_EQ(text.out, examples + "SAMPLE.HDR\n" + "  data file:        " + examples +
                          "SAMPLE.DTA\n"
                          "  fields:           6\n"
                          "      1  NAME                    20\n"
                          "      2  STREET                  22\n"
                          "      3  CITY                    14\n"
                          "      4  STATE                   2\n"
                          "      5  ZIP                     5\n"
                          "      6  PHONE                   12\n"
                          "  record length:    76\n"
                          "  records:          12\n"
                          "  bytes left over:  1 (the end-of-file mark, Ctrl-Z)\n");

  // The text listing is already checked by now; only the JSON half depends on python3.
  if (std::system("python3 -c '' 2>/dev/null") != 0) GTEST_SKIP() << "no python3 to parse JSON";
  TempDir data;
  copy_sample(data.path());
  write_cp850_database(data.path());
  // A header that cannot be used must still give a row with an error and must not keep the other
  // two databases from being listed.
  write_file(data / "BAD.HDR", "NAME\n20\n");
  const auto json = run_program(
      {MERGELOOM_BINARY, "--info", "--json", "--codepage", "850", data.path().string()}, "");
  EXPECT_EQ(json.status, kExitFailed) << "BAD has no data file and LF line ends";
  write_file(data / "info.json", json.out);
  const std::string check =
      "python3 -c 'import json,sys\n"
      "rows=[json.loads(l) for l in open(sys.argv[1])]\n"
      "assert [r[\"header\"].rsplit(\"/\",1)[1] for r in rows]==[\"BAD.HDR\",\"DAT\\u00f0.HDR\","
      "\"SAMPLE.HDR\"], rows\n"
      "assert \"error\" in rows[0]\n"
      "assert [f[\"name\"] for f in "
      "rows[1][\"fields\"]]==[\"\\u00e4\\u00df\",\"\\u00c9\\u00f0\\u2550\"]\n"
      "assert rows[2][\"records\"]==12 and rows[2][\"record_length\"]==76\n' " +
      (data / "info.json").string();
  EXPECT_EQ(std::system(check.c_str()), 0) << json.out;
}

}  // namespace
}  // namespace mergeloom
