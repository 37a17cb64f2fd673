// An interrupt, a hangup or a termination sent to the dialog from outside, at a key wait or at a
// random moment of a conversion: the run ends as Break does, with the merge file closed whole.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "child_program.h"
#include "exit_status.h"

namespace mergeloom {
namespace {

using namespace testing_support;

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// A database whose conversion takes some milliseconds: 20000 records of 250 characters in five
// fields (a record longer than 128 characters has the long-record warning and its key).
void write_long_database(const std::filesystem::path& to) {
  write_file(to / "LONG.HDR", "A\r\n50\r\nB\r\n50\r\nC\r\n50\r\nD\r\n50\r\nE\r\n50\r\n\x1a");
  std::string data;
  for (int r = 0; r < 20000; ++r) {
    std::string record(250, ' ');
    for (int f = 0; f < 5; ++f) {
      const std::string value =
          "r" + std::to_string(r) + "f" + std::to_string(f) + std::string(30 + f, 'x');
      record.replace(static_cast<std::size_t>(f) * 50, value.size(), value);
    }
    data += record + "\n";
  }
  write_file(to / "LONG.DTA", data);
}

const std::string kKeys = "\r\rLONG\rA\rB\r\r\r";

class BreakSignalTest : public testing::Test {
 protected:
  void SetUp() override { write_long_database(data_.path()); }
  std::vector<std::string> arguments(const TempDir& output) const {
    return {MERGELOOM_BINARY, "--drive", "A=" + data_.path().string(), "--drive",
            "B=" + output.path().string()};
  }
  // The records of a whole merge file, before its mark.
  std::string whole_records() {
    TempDir output;
    const Finished clean = run_program(arguments(output), kKeys);
    EXPECT_EQ(clean.status, kExitCompleted) << clean.err;
    const std::string merge = read_file(output / "LONG.WP");
    return merge.substr(0, merge.find('\x1a'));
  }
  // A merge file left by a run that ended: whole blocks, its records so far (ending where a
  // field's line or a record ends), the mark after them.
  static void expect_closed_whole(const std::string& merge, const std::string& records,
                                  const std::string& what) {
    const std::size_t mark = merge.find('\x1a');
    ASSERT_NE(mark, std::string::npos) << what;
    EXPECT_EQ(merge.size(), (mark / 128 + 1) * 128) << what;
    EXPECT_EQ(merge.substr(0, mark), records.substr(0, mark)) << what;
    if (mark > 0) {
      EXPECT_EQ(merge[mark - 1], '\n') << what;
    }
  }

  TempDir data_;
};

TEST_F(BreakSignalTest, AtAKeyWaitIsBreak) {
  for (int signal_number : kSignals) {
    TempDir output;
    ChildProgram program(arguments(output));
    program.send("\r\rLONG\rA\rB\r");
    ASSERT_TRUE(program.wait_for_printout("For your information")) << program.out;
    program.signal(signal_number);
    const int status = program.finish();
    EXPECT_EQ(status, kExitBreak) << signal_number;
    EXPECT_EQ(program.err, "") << signal_number;
    const std::vector<std::string> printouts = split_printouts(program.out);
    ASSERT_FALSE(printouts.empty());
    EXPECT_NE(printouts.back().find("*Break*"), std::string::npos) << printouts.back();
  }
}

// The moments are random (the seed is printed with a failure); the run either completed before
// the signal came or ended as Break: never killed by it, never with a merge file cut short.
TEST_F(BreakSignalTest, AtARandomMomentOfTheConversionEndsAsBreak) {
  const std::string records = whole_records();
  ASSERT_GT(records.size(), 4000000u);
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_us(0, 15000);
  int broken = 0;
  for (int round = 0; round < 30; ++round) {
    const int signal_number = kSignals[round % 3];
    const int delay = delay_us(random);
    const std::string what = "seed " + std::to_string(seed) + ", round " + std::to_string(round) +
                             ", signal " + std::to_string(signal_number) + " after " +
                             std::to_string(delay) + " us";
    TempDir output;
    ChildProgram program(arguments(output));
    program.send(kKeys);
    ASSERT_TRUE(program.wait_for_printout("MERGELOOM")) << what;
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    program.signal(signal_number);
    const int status = program.finish();
    ASSERT_TRUE(status == kExitBreak || status == kExitCompleted) << what << ": " << status;
    EXPECT_EQ(program.err, "") << what;
    const std::vector<std::string> printouts = split_printouts(program.out);
    ASSERT_FALSE(printouts.empty()) << what;
    if (status == kExitBreak) {
      ++broken;
      EXPECT_NE(printouts.back().find("*Break*"), std::string::npos) << what;
    }
    if (std::filesystem::exists(output / "LONG.WP")) {
      expect_closed_whole(read_file(output / "LONG.WP"), records, what);
    }
  }
  EXPECT_GT(broken, 0) << "seed " << seed << ": no signal came before the end";
}

}  // namespace
}  // namespace mergeloom
