// The error handler inside whole runs: a fault at each step that can fail, answered the way its
// dialog offers, and a fault at every disk call of a conversion in turn.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "case_name.h"
#include "exit_status.h"
#include "fake_run.h"
#include "recovery.h"

namespace mergeloom {
namespace {

using Call = FakeStorage::Call;
using testing_support::case_name;
using testing_support::NamedByWhat;

const std::string kListingKey = "x";
const std::string kFileNameQuestion =
    "What is the name of the file to be converted (No extensions)?";
const std::string kDataDriveQuestion = "Which drive has the data (No colon)?";
const std::string kListingHeading = "For your information, the following fields and lengths";
const std::string kNotFoundQuestion =
    "Do you wish to revise the (D)rive, (F)ilename, or mount the proper disk and (R)esume? "
    "(D,F,R)";
const std::string kNoMergeFile = "(none)";

// A header of `count` fields named F1, F2, ... of length 1.
std::string header_of_fields(int count) {
  std::string header;
  for (int k = 1; k <= count; ++k) header += "F" + std::to_string(k) + "\r\n1\r\n";
  return header;
}

// One field F of `length` characters and `count` records of the letters A, B, C, ...
struct OneField {
  int length;
  int count;
  std::string header() const { return "F\r\n" + std::to_string(length) + "\r\n"; }
  std::string data() const {
    std::string out;
    for (int r = 0; r < count; ++r) out += std::string("ABCDEFGHIJ").substr(0, length) + "x";
    return out;
  }
  std::string records() const {
    std::string out;
    for (int r = 0; r < count; ++r) {
      out += std::string("ABCDEFGHIJ").substr(0, length) + "\x12\n\x05\n";
    }
    return out;
  }
};
// Record 12's field line holds byte 128: the first block is written at line 2240.
const OneField kBlockAtField{7, 14};
// Record 13's record mark holds byte 128: the first block is written at line 2260.
const OneField kBlockAtRecordMark{6, 14};

std::string general_report(int number, int line_number) {
  return "Error # " + std::to_string(number) + "  has occurred in line " +
         std::to_string(line_number);
}

// The status a run ends with follows what it showed last: the general error report ends it as
// failed; a dialog that resumed, or none, leads on to the completion report.
int status_after_showing(const FakeRun& run) {
  return run.shown("has occurred in line") ? kExitFailed : kExitCompleted;
}

struct FaultCase {
  const char* what;
  std::function<void(FakeRun&)> arrange;  // the disk, faults and actions at waits
  std::string keys;
  std::string shown;  // a text that some wait showed
  std::string merge;  // out/SALES.WP at the end, or kNoMergeFile
};
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.what;
}

void put_header(FakeRun& run) {
  run.storage.put_file("SALES.HDR", kSampleHeader);
}
void put_data(FakeRun& run) {
  run.storage.put_file("SALES.DTA", kSampleData);
}
// Arms a fault once the header has been read: at the key wait of the field listing.
void after_listing(FakeRun& run, std::function<void()> fault) {
  run.console.when_shown(kListingHeading, std::move(fault));
}

const std::string kWholeRun = new_merge_file(kSampleRecords);

// A fault at each step that can fail: its line number first, then how it is answered.
std::vector<FaultCase> faults_at_each_step() {
  const std::string answers = kSampleAnswers;
  return {
      {"1160 header missing, put in place, R",
       [](FakeRun& r) {
         put_data(r);
         r.console.when_shown("The file A:SALES.HDR was not found.", [&r] { put_header(r); });
       },
       answers + "R" + kListingKey, "The file A:SALES.HDR was not found.", kWholeRun},
      {"1160 header missing, D, another drive",
       [](FakeRun& r) {
         put_data(r);
         r.console.when_shown("The file A:SALES.HDR was not found.", [&r] { put_header(r); });
       },
       answers + "D" + "C\nB\n" + kListingKey, "The file A:SALES.HDR was not found.", kWholeRun},
      {"1160 header missing, f, the name again",
       [](FakeRun& r) {
         r.storage.put_file("OTHER.HDR", kSampleHeader);
         r.storage.put_file("OTHER.DTA", kSampleData);
       },
       answers + "f" + "OTHER\nA\nB\n" + kListingKey, "The file A:SALES.HDR was not found.",
       kNoMergeFile},
      {"1160 empty name: improper, the name again", [](FakeRun& r) { r.with_database(); },
       "xx\nA\nB\n" + std::string("SALES\nA\nB\n") + kListingKey,
       "You have used an improper filename.\n\n" + kFileNameQuestion, kWholeRun},
      {"1160 drive 1: improper, the name again", [](FakeRun& r) { r.with_database(); },
       "xxSALES\n1\nB\n" + answers.substr(2) + kListingKey,
       "You have used an improper filename.\n\n" + kFileNameQuestion, kWholeRun},
      {"1160 drive not ready, the directory made, a key",
       [](FakeRun& r) {
         r.drives.map_drive('A', "floppy");
         r.console.when_shown("Disk is not ready", [&r] {
           r.storage.put_file("floppy/SALES.HDR", kSampleHeader);
           r.storage.put_file("floppy/SALES.DTA", kSampleData);
         });
       },
       answers + "x" + kListingKey,
       "Disk is not ready (door open?).  Please correct and then . . .\n"
       "     Press any key to resume.",
       kWholeRun},
      {"1160 media error",
       [](FakeRun& r) {
         r.with_database();
         r.storage.fail_next(Call::kOpenForReading, EIO);
       },
       answers + "x", general_report(72, 1160), kNoMergeFile},
      {"1170 media error at the first read",
       [](FakeRun& r) {
         r.with_database();
         r.storage.fail_next(Call::kReadAt, EIO);
       },
       answers + "x", general_report(72, 1170), kNoMergeFile},
      {"1170 not ready at the first read, resumed",
       [](FakeRun& r) {
         r.with_database();
         r.storage.fail_next(Call::kReadAt, ENOMEDIUM);
       },
       answers + "x" + kListingKey, "Disk is not ready (door open?).", kWholeRun},
      {"1200 a name without its length",
       [](FakeRun& r) { r.with_database("NAME\r\n10\r\nCITY\r\n"); }, answers + "x",
       general_report(62, 1200), kNoMergeFile},
      {"1290 a 43rd field", [](FakeRun& r) { r.with_database(header_of_fields(43)); },
       answers + "x", general_report(5, 1290), kNoMergeFile},
      {"2010 data missing, put in place, R",
       [](FakeRun& r) {
         put_header(r);
         r.console.when_shown("The file A:SALES.DTA was not found.", [&r] { put_data(r); });
       },
       answers + kListingKey + "R", "The file A:SALES.DTA was not found.", kWholeRun},
      {"2010 data missing, d, another drive",
       [](FakeRun& r) {
         put_header(r);
         r.console.when_shown("The file A:SALES.DTA was not found.", [&r] { put_data(r); });
       },
       answers + kListingKey + "d" + "A\nB\n" + kListingKey, "The file A:SALES.DTA was not found.",
       kWholeRun},
      {"2010 a record length above 32767", [](FakeRun& r) { r.with_database("BIG\r\n32767\r\n"); },
       answers + kListingKey + "x" + "x", general_report(6, 2010), kNoMergeFile},
      {"2020 a negative chunk length",
       [](FakeRun& r) { r.with_database("A\r\n250\r\nB\r\n10\r\nC\r\n-20\r\n"); },
       answers + kListingKey + "x" + "x", general_report(5, 2020), kNoMergeFile},
      {"2040 write-protected, protection removed, a key",
       [](FakeRun& r) {
         r.with_database();
         after_listing(r, [&r] { r.storage.set_read_only(true); });
         r.console.when_shown("Disk is write-protected.", [&r] { r.storage.set_read_only(false); });
       },
       answers + kListingKey + "x",
       "Disk is write-protected.  Please correct and then . . .\n     Press any key to resume.",
       kWholeRun},
      {"2040 no room for a new file",
       [](FakeRun& r) {
         r.with_database();
         after_listing(r, [&r] { r.storage.fail_next(Call::kOpenForUpdate, ENOSPC); });
       },
       answers + kListingKey + "x", general_report(67, 2040), kNoMergeFile},
      {"2040 output drive 1: improper, the name again", [](FakeRun& r) { r.with_database(); },
       "xxSALES\nA\n1\n" + kListingKey + answers.substr(2) + kListingKey,
       "You have used an improper filename.\n\n" + kFileNameQuestion, kWholeRun},
      {"2080 media error at the first record",
       [](FakeRun& r) {
         r.with_database();
         after_listing(r, [&r] { r.storage.fail_next(Call::kReadAt, EIO); });
       },
       answers + kListingKey + "x", general_report(72, 2080), new_merge_file("")},
      {"2080 a record number above 32767",
       [](FakeRun& r) { r.with_database("", std::string(32768, 'z')); },
       answers + kListingKey + "x", general_report(6, 2080), new_merge_file([] {
         std::string records;
         for (int i = 0; i < 32767; ++i) records += "\x05\n";
         return records;
       }())},
      {"2240 disk full, room made, a key",
       [](FakeRun& r) {
         r.with_database(kBlockAtField.header(), kBlockAtField.data());
         after_listing(r, [&r] { r.storage.fail_next(Call::kWriteAt, ENOSPC); });
       },
       answers + kListingKey + "x",
       "ABCDEFG\n\n\n\nInsufficient disk space.  Please correct and then . . .\n"
       "     Press any key to resume.",
       new_merge_file(kBlockAtField.records())},
      {"2240 media error",
       [](FakeRun& r) {
         r.with_database(kBlockAtField.header(), kBlockAtField.data());
         after_listing(r, [&r] { r.storage.fail_next(Call::kWriteAt, EIO); });
       },
       answers + kListingKey + "x", general_report(72, 2240),
       new_merge_file(kBlockAtField.records().substr(0, 121))},
      {"2260 disk full, room made, a key",
       [](FakeRun& r) {
         r.with_database(kBlockAtRecordMark.header(), kBlockAtRecordMark.data());
         after_listing(r, [&r] { r.storage.fail_next(Call::kWriteAt, ENOSPC); });
       },
       answers + kListingKey + "x", "Insufficient disk space.",
       new_merge_file(kBlockAtRecordMark.records())},
      {"2260 write-protected, a key",
       [](FakeRun& r) {
         r.with_database(kBlockAtRecordMark.header(), kBlockAtRecordMark.data());
         after_listing(r, [&r] { r.storage.fail_next(Call::kWriteAt, EROFS); });
       },
       answers + kListingKey + "x", "Disk is write-protected.",
       new_merge_file(kBlockAtRecordMark.records())},
      {"2260 media error",
       [](FakeRun& r) {
         r.with_database(kBlockAtRecordMark.header(), kBlockAtRecordMark.data());
         after_listing(r, [&r] { r.storage.fail_next(Call::kWriteAt, EIO); });
       },
       answers + kListingKey + "x", general_report(72, 2260),
       new_merge_file(kBlockAtRecordMark.records().substr(0, 128))},
      {"2178 disk full at the final block, a key",
       [](FakeRun& r) {
         r.with_database();
         after_listing(r, [&r] { r.storage.fail_next(Call::kWriteAt, ENOSPC); });
       },
       answers + kListingKey + "x",
       "Insufficient disk space.  Please correct and then . . .\n     Press any key to resume.",
       kWholeRun},
      {"2178 not ready at the final block, a key",
       [](FakeRun& r) {
         r.with_database();
         after_listing(r, [&r] { r.storage.fail_next(Call::kWriteAt, ENOMEDIUM); });
       },
       answers + kListingKey + "x", "Disk is not ready", kWholeRun},
      {"2178 media error: the report, then the end closes the file",
       [](FakeRun& r) {
         r.with_database();
         after_listing(r, [&r] { r.storage.fail_next(Call::kWriteAt, EIO); });
       },
       answers + kListingKey + "x", general_report(72, 2178), kWholeRun},
  };
}

class RecoveryAtAStep : public testing::TestWithParam<FaultCase> {};

TEST_P(RecoveryAtAStep, AFaultAnsweredTheWayItsDialogOffers) {
  const FaultCase& c = GetParam();
  FakeRun run;
  c.arrange(run);
  run.run(c.keys);
  EXPECT_EQ(run.status, status_after_showing(run)) << c.what;
  EXPECT_TRUE(run.console.ended()) << c.what;
  EXPECT_EQ(run.console.keys_left(), 0u) << c.what;
  EXPECT_TRUE(run.shown(c.shown)) << c.what << "\n" << run.console.final_screen();
  EXPECT_FALSE(run.console.final_screen().find("*Break*") != std::string::npos) << c.what;
  if (c.merge == kNoMergeFile) {
    EXPECT_FALSE(run.storage.has_file("out/SALES.WP")) << c.what;
  } else {
    EXPECT_EQ(run.merge(), c.merge) << c.what;
  }
  EXPECT_EQ(run.storage.open_handles(), 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Steps, RecoveryAtAStep, testing::ValuesIn(faults_at_each_step()),
                         NamedByWhat());

TEST(RecoveryInARun, RepeatedRWithTheHeaderStillMissing) {
  FakeRun run;
  put_data(run);
  run.console.when_shown(
      "The file A:SALES.HDR was not found.", [&run] { put_header(run); }, 2);
  run.run(kSampleAnswers + "RR" + kListingKey);
  EXPECT_EQ(run.merge(), kWholeRun);
  const std::string dialog = "The file A:SALES.HDR was not found.";
  EXPECT_EQ(run.wait_showing(dialog + "\n" + kNotFoundQuestion.substr(0, 80) + "\n" +
                             kNotFoundQuestion.substr(80) + "\n\n\n\n" + dialog),
            screen_of({kFileNameQuestion + " SALES", kDataDriveQuestion + " A",
                       "Which drive for the output file (No colon)? B", "", "", "", dialog,
                       kNotFoundQuestion.substr(0, 80), kNotFoundQuestion.substr(80), "", "", "",
                       dialog, kNotFoundQuestion.substr(0, 80), kNotFoundQuestion.substr(80)}));
}

struct ReentryCase {
  const char* what;  // the answer to the not-found question
  std::string prompt;
};
void PrintTo(const ReentryCase& c, std::ostream* os) {
  *os << c.what;
}

class ReentryPrompt : public testing::TestWithParam<ReentryCase> {};

TEST_P(ReentryPrompt, DAndFClearTheScreenForTheirPrompt) {
  const std::string answer = GetParam().what;
  FakeRun run;
  run.run(kSampleAnswers + answer);
  ASSERT_EQ(run.console.waits().size(), 7u) << answer;
  EXPECT_EQ(run.console.waits()[6], screen_of({GetParam().prompt})) << answer;
}

INSTANTIATE_TEST_SUITE_P(Answers, ReentryPrompt,
                         testing::Values(ReentryCase{"D", kDataDriveQuestion},
                                         ReentryCase{"F", kFileNameQuestion}),
                         NamedByWhat());

TEST(RecoveryInARun, ReentryAtTheNameAfterAMissingDataFileListsEachFieldOnce) {
  FakeRun run;
  put_header(run);
  run.console.when_shown("The file A:SALES.DTA was not found.", [&run] { put_data(run); });
  run.run(kSampleAnswers + kListingKey + "F" + kSampleAnswers.substr(2) + kListingKey);
  EXPECT_EQ(run.merge(), kWholeRun);
  std::vector<std::string> listings;
  for (const std::string& wait : run.console.waits()) {
    if (wait.find(kListingHeading) != std::string::npos) listings.push_back(wait);
  }
  ASSERT_EQ(listings.size(), 2u);
  EXPECT_EQ(listings[1], listings[0]);
  EXPECT_EQ(listings[1].find(" 3 "), std::string::npos);
}

TEST(RecoveryInARun, AnImproperOutputNameClosesTheDataFileBeforeTheReentry) {
  FakeRun run;
  run.with_database();
  int handles_at_reentry = -1;
  run.console.when_shown("You have used an improper filename.",
                         [&] { handles_at_reentry = run.storage.open_handles(); });
  run.run("xxSALES\nA\n1\n" + kListingKey + kSampleAnswers.substr(2) + kListingKey);
  EXPECT_EQ(handles_at_reentry, 0);
  EXPECT_EQ(run.merge(), kWholeRun);
}

TEST(RecoveryInARun, AFailedCloseAtTheEndOfTheReportIsNotHandledAgain) {
  FakeRun run;
  run.with_database();
  after_listing(run, [&run] {
    run.storage.fail_next(Call::kReadAt, EIO);      // record 1: the general report
    run.storage.fail_next(Call::kWriteAt, ENOSPC);  // the final block at the end
  });
  run.run(kSampleAnswers + kListingKey + "x");
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_TRUE(run.console.ended());
  EXPECT_EQ(run.console.final_screen(),
            screen_of({"", "", "", general_report(72, 2080),
                       " Please refer to the BASIC manual and correct before running the program",
                       "", "Press any key to return to DOS.", "", "", "Disk full in line 10100"}));
  EXPECT_EQ(run.storage.calls(Call::kWriteAt), 1u);  // no second close
  EXPECT_EQ(run.merge(), "");
}

TEST(RecoveryInARun, BreakAtAResumeDialogClosesTheMergeFile) {
  FakeRun run;
  run.with_database(kBlockAtField.header(), kBlockAtField.data());
  after_listing(run, [&run] { run.storage.fail_next(Call::kWriteAt, ENOSPC); });
  run.run(kSampleAnswers + kListingKey);  // no key for the dialog
  EXPECT_TRUE(run.console.ended());
  EXPECT_NE(run.console.final_screen().find("*Break*"), std::string::npos);
  EXPECT_EQ(run.merge(), new_merge_file(kBlockAtField.records().substr(0, 121)));
  EXPECT_EQ(run.storage.open_handles(), 0);
}

// --- One fault at every disk call of a whole conversion in turn.

// A header longer than the reader's 512-byte buffer, so that a read also falls inside an entry:
// 20 entries of 25 bytes, then the 21st, whose name or length holds byte 512.
std::string long_header(bool straddle_in_name) {
  std::string header;
  for (int k = 1; k <= 20; ++k) {
    std::string name = "FIELD" + std::to_string(k);
    name.resize(20, '.');
    header += name + "\r\n1\r\n";
  }
  header += straddle_in_name ? "FIELD21.............\r\n1\r\n" : "FIELD21\r\n     1\r\n";
  return header;
}

std::string long_data(int records) {
  std::string data;
  for (int r = 0; r < records; ++r) {
    for (int f = 0; f < 21; ++f) data += static_cast<char>('a' + (r + f) % 26);
    data += 'x';
  }
  return data;
}

struct LoopVariant {
  const char* what;
  bool straddle_in_name;
  std::string old_merge;  // an earlier merge file to append to, or ""
};
void PrintTo(const LoopVariant& variant, std::ostream* os) {
  *os << variant.what;
}

void arrange_loop(FakeRun& run, const LoopVariant& variant) {
  run.with_database(long_header(variant.straddle_in_name), long_data(6));
  if (!variant.old_merge.empty()) run.storage.put_file("out/SALES.WP", variant.old_merge);
}

const std::string kLoopKeys = kSampleAnswers + kListingKey + "xxx";

// The report's error number and line, when the run showed a general error report.
bool reported(const FakeRun& run, int& number, int& line_number) {
  static const std::regex pattern("Error # ([0-9]+)  has occurred in line ([0-9]+)");
  for (const std::string& wait : run.console.waits()) {
    std::smatch match;
    if (std::regex_search(wait, match, pattern)) {
      number = std::stoi(match[1]);
      line_number = std::stoi(match[2]);
      return true;
    }
  }
  return false;
}

// What reached the file before the fault is there, ended by the end-of-file mark (or the file
// is empty: a new merge file whose opening failed after it was made).
void expect_intact_prefix(const std::string& file, const std::string& whole, const char* what,
                          int n) {
  if (file.empty()) return;
  ASSERT_EQ(file.size() % 128, 0u) << what << " N=" << n;
  const std::size_t mark = file.find('\x1a');
  ASSERT_NE(mark, std::string::npos) << what << " N=" << n;
  EXPECT_LE(mark, whole.find('\x1a')) << what << " N=" << n;
  EXPECT_EQ(file.substr(0, mark), whole.substr(0, mark)) << what << " N=" << n;
}

struct LoopFault {
  const char* what;
  int host_error;
  int number;  // the error number of its dialog where it resumes
};
void PrintTo(const LoopFault& fault, std::ostream* os) {
  *os << fault.what;
}

const std::vector<LoopVariant> kLoopVariants = {
    {"new merge file, a read inside a length", false, ""},
    {"appending, a read inside a name", true,
     new_merge_file("OLD\x12\n\x05\n" + std::string(150, 'o'))},
};
const std::vector<LoopFault> kLoopFaults = {{"disk full", ENOSPC, 61},
                                            {"write-protected", EROFS, 70},
                                            {"not ready", ENOMEDIUM, 71},
                                            {"media error", EIO, 72}};

// How the runs read and write: one record per read and one block per write, or in windows and
// batches (here the six records in one window, and batches of two blocks).
struct LoopIo {
  const char* what;
  std::size_t batch_bytes;
};
void PrintTo(const LoopIo& io, std::ostream* os) {
  *os << io.what;
}
const std::vector<LoopIo> kLoopIo = {{"one at a time", kOneAtATime}, {"in batches", 256}};

using LoopCase = std::tuple<LoopVariant, LoopFault, LoopIo>;

class FaultAtEveryCall : public testing::TestWithParam<LoopCase> {};

TEST_P(FaultAtEveryCall, OfAConversion) {
  // Named one by one, not bound together: a lambda may not capture a structured binding in C++20.
  const LoopVariant& variant = std::get<0>(GetParam());
  const LoopFault& fault = std::get<1>(GetParam());
  const LoopIo& io = std::get<2>(GetParam());
  const auto arrange_loop = [&io](FakeRun& run, const LoopVariant& variant) {
    run.batch_bytes = io.batch_bytes;
    mergeloom::arrange_loop(run, variant);
  };
  FakeRun unbroken;
  arrange_loop(unbroken, variant);
  unbroken.run(kLoopKeys);
  const std::string whole = unbroken.merge();
  ASSERT_TRUE(unbroken.shown(" 21   FIELD21"));
  if (variant.old_merge.empty()) {
    ASSERT_EQ(whole.size(), 512u);  // 6 records of 65 bytes and the mark
  } else {
    ASSERT_EQ(whole.substr(0, 157), variant.old_merge.substr(0, 157));
  }

  std::set<int> resumed_lines_seen;  // calls after which a resume dialog came
  std::set<int> report_lines;
  int resumes = 0;
  bool passed_without_fault = false;
  for (int n = 1; n < 1000 && !passed_without_fault; ++n) {
    FakeRun run;
    arrange_loop(run, variant);
    run.storage.fail_call(static_cast<std::uint64_t>(n), fault.host_error);
    run.run(kLoopKeys);
    ASSERT_TRUE(run.console.ended()) << variant.what << " N=" << n;
    EXPECT_EQ(run.status, status_after_showing(run)) << variant.what << " N=" << n;
    EXPECT_EQ(run.storage.open_handles(), 0) << variant.what << " N=" << n;
    if (run.storage.faults_fired() == 0) {
      passed_without_fault = true;
      EXPECT_EQ(run.merge(), whole) << variant.what;
      continue;
    }
    int number = 0;
    int line_number = 0;
    const bool resumed = run.shown("Please correct and then . . .");
    if (resumed) {
      ++resumes;
      EXPECT_NE(fault.number, 72);
      EXPECT_EQ(run.merge(), whole) << variant.what << " errno " << fault.host_error << " N=" << n;
    } else if (reported(run, number, line_number)) {
      report_lines.insert(line_number);
      if (fault.number == 72) {
        EXPECT_EQ(number, 72) << " N=" << n;
      }
      if (run.storage.has_file("out/SALES.WP")) {
        expect_intact_prefix(run.merge(), whole, variant.what, n);
      } else {
        EXPECT_TRUE(variant.old_merge.empty());
      }
    } else {
      // A fault the run does not see (a close of a file that was only read).
      EXPECT_EQ(run.merge(), whole)
          << variant.what << " N=" << n << " errno " << fault.host_error << "\n"
          << run.console.final_screen();
    }
  }
  EXPECT_TRUE(passed_without_fault) << variant.what;
  if (fault.number == 72) {
    // Every step of the line table that touches the disk was hit (a record mark crosses a
    // block boundary only in the new file).
    const std::set<int> expected =
        variant.old_merge.empty()
            ? std::set<int>{1160, 1170, 1200, 2010, 2040, 2050, 2080, 2240, 2260, 2178}
            : std::set<int>{1160, 1170, 1190, 2010, 2040, 2050, 2080, 2240, 2178};
    for (int line_number : expected) {
      EXPECT_TRUE(report_lines.count(line_number)) << variant.what << " line " << line_number;
    }
  } else {
    EXPECT_GT(resumes, 3) << variant.what << " errno " << fault.host_error;
  }
  if (fault.number == 71) {
    // A drive that is not ready is not ready at every call: every fault resumed.
    EXPECT_TRUE(report_lines.empty()) << variant.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultAtEveryCall,
                         testing::Combine(testing::ValuesIn(kLoopVariants),
                                          testing::ValuesIn(kLoopFaults),
                                          testing::ValuesIn(kLoopIo)),
                         [](const testing::TestParamInfo<LoopCase>& info) {
                           return case_name(std::get<0>(info.param).what) + "_" +
                                  case_name(std::get<1>(info.param).what) + "_" +
                                  case_name(std::get<2>(info.param).what);
                         });

// --- One fault at every byte of the data file and of the merge file that matters, run one at a
// time and in windows and batches: the same screens at every wait, the same end and the same
// merge file. The fault comes once, or stays until the user answers its dialog; it lands on the
// first, a middle or the last record of a window, at the start of a block or inside one (the
// write before it then goes short), on the first or the last block of a batch.

struct SpotOutcome {
  std::vector<std::string> waits;
  std::string final_screen;
  std::string merge;
  int status;
};

SpotOutcome run_with_spot(const LoopVariant& variant, const LoopFault& fault, bool once,
                          bool in_data, std::uint64_t offset, std::size_t batch_bytes) {
  FakeRun run;
  run.batch_bytes = batch_bytes;
  arrange_loop(run, variant);
  after_listing(run, [&run, &fault, once, in_data, offset] {
    if (in_data) {
      run.storage.fail_reads_at("SALES.DTA", offset, fault.host_error, once);
    } else {
      run.storage.fail_writes_at("out/SALES.WP", offset, fault.host_error, once);
    }
  });
  run.console.when_shown("Please correct and then . . .", [&run] { run.storage.clear_faults(); });
  run.run(kLoopKeys);
  return {run.console.waits(), run.console.final_screen(), run.merge(), run.status};
}

using SpotCase = std::tuple<LoopVariant, LoopFault, bool>;

class FaultAtEverySpot : public testing::TestWithParam<SpotCase> {};

TEST_P(FaultAtEverySpot, GivesTheSameRunInBatches) {
  const auto& [variant, fault, once] = GetParam();
  FakeRun unbroken;
  arrange_loop(unbroken, variant);
  unbroken.run(kLoopKeys);
  const std::uint64_t merge_size = unbroken.merge().size();
  std::vector<std::pair<bool, std::uint64_t>> spots;
  for (std::uint64_t offset = 0; offset < 6 * 22; offset += 11) spots.push_back({true, offset});
  for (std::uint64_t offset = 0; offset < merge_size; offset += 32) {
    spots.push_back({false, offset});
  }
  int failures_shown = 0;
  for (const auto& [in_data, offset] : spots) {
    const std::string what =
        std::string(in_data ? "data" : "merge") + " byte " + std::to_string(offset);
    const SpotOutcome one = run_with_spot(variant, fault, once, in_data, offset, kOneAtATime);
    if (one.merge != unbroken.merge() || one.waits.size() != unbroken.console.waits().size()) {
      ++failures_shown;
    }
    // Windows of two records with a block per write; six records in one window and batches
    // of two blocks; one window and one batch.
    for (std::size_t batch_bytes : {64ul, 256ul, kBatchBytes}) {
      const SpotOutcome batched = run_with_spot(variant, fault, once, in_data, offset, batch_bytes);
      EXPECT_EQ(batched.waits, one.waits) << what << ", batch " << batch_bytes;
      EXPECT_EQ(batched.final_screen, one.final_screen) << what << ", batch " << batch_bytes;
      EXPECT_EQ(batched.merge, one.merge) << what << ", batch " << batch_bytes;
      EXPECT_EQ(batched.status, one.status) << what << ", batch " << batch_bytes;
    }
  }
  EXPECT_GT(failures_shown, 10);  // the spots are met: most of them show a dialog or a report
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultAtEverySpot,
                         testing::Combine(testing::ValuesIn(kLoopVariants),
                                          testing::ValuesIn(kLoopFaults), testing::Bool()),
                         [](const testing::TestParamInfo<SpotCase>& info) {
                           return case_name(std::get<0>(info.param).what) + "_" +
                                  case_name(std::get<1>(info.param).what) +
                                  (std::get<2>(info.param) ? "_Once" : "_UntilAnswered");
                         });

}  // namespace
}  // namespace mergeloom
