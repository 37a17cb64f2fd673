// The real program when the memory is used up halfway through its work: a library loaded with
// LD_PRELOAD refuses every allocation of the size of the record window, which the conversion
// takes as it starts. The dialog and a batch run each end with one plain line on standard error
// and status 1; an output the batch had in hand is as it was. (The terminal's side is in
// tmux_test.cpp.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "child_program.h"
#include "convert.h"
#include "exit_status.h"
#include "preload.h"

namespace mergeloom {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr char kShim[] = FAIL_ALLOC_SHIM;
constexpr char kOutOfMemory[] = "mergeloom: out of memory\n";

// The program with allocations of three quarters of a batch or more failing.
std::vector<std::string> with_shim(const std::vector<std::string>& program) {
  return with_preload(kShim, {"FAIL_ALLOC_FROM=" + std::to_string(kBatchBytes - kBatchBytes / 4)},
                      program);
}

class OutOfMemory : public testing::Test {
 protected:
  void SetUp() override {
    if (kAddressSanitizer) GTEST_SKIP() << kSanitizerKeepsItsMalloc;
    if (!fs::exists(kShim) || !fs::exists("/usr/bin/env")) GTEST_SKIP() << "no " << kShim;
    copy_sample(data.path());
  }
  TempDir data, output;
};

// The memory runs out after the merge file is opened and before a byte is written: a merge file
// the run created is not left behind; one that was there (even an empty one) stays as it was.
TEST_F(OutOfMemory, TheDialogEndsWithOnePlainLine) {
  const std::string old = read_file(kExamples / "expected" / "SAMPLE.WP");
  for (const char* before : {"", "empty", "old"}) {
    fs::remove(output / "SAMPLE.WP");
    const std::string there = std::string(before) == "old" ? old : "";
    if (*before != '\0') write_file(output / "SAMPLE.WP", there);
    const Finished run =
        run_program(with_shim({MERGELOOM_BINARY, "--drive", "A=" + data.path().string(), "--drive",
                               "B=" + output.path().string()}),
                    "\r\rSAMPLE\rA\rB\r\r");
    EXPECT_EQ(run.status, kExitFailed) << before;
    EXPECT_EQ(run.err, kOutOfMemory) << before;
    EXPECT_NE(run.out.find("Press any key to continue"), std::string::npos)
        << before << ": the screens so far";
    if (*before == '\0') {
      EXPECT_FALSE(fs::exists(output / "SAMPLE.WP")) << "no empty merge file left";
    } else {
      EXPECT_EQ(read_file(output / "SAMPLE.WP"), there) << before;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(output.path()), fs::directory_iterator()),
              *before == '\0' ? 0 : 1)
        << before;
  }
}

TEST_F(OutOfMemory, ABatchRunEndsWithOnePlainLineAndTheOutputAsItWas) {
  const std::string old = read_file(kExamples / "expected" / "SAMPLE.WP");
  for (const bool append : {false, true}) {
    fs::remove(output / "SAMPLE.WP");
    if (append) write_file(output / "SAMPLE.WP", old);
    std::vector<std::string> command = {MERGELOOM_BINARY, "--batch", "--output-dir",
                                        output.path().string(), (data / "SAMPLE").string()};
    if (append) command.insert(command.begin() + 2, "--append");
    const Finished run = run_program(with_shim(command), "");
    EXPECT_EQ(run.status, kExitFailed) << append;
    EXPECT_EQ(run.err, kOutOfMemory) << append;
    EXPECT_EQ(run.out, "") << append;
    if (append) {
      EXPECT_EQ(read_file(output / "SAMPLE.WP"), old);
    } else {
      EXPECT_FALSE(fs::exists(output / "SAMPLE.WP"));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(output.path()), fs::directory_iterator()),
              append ? 1 : 0)
        << "no temporary file left";
  }
}

}  // namespace
}  // namespace mergeloom
