// The real program when the host fails the close of the merge file: a library loaded with
// LD_PRELOAD makes close() fail for the file. A media error gives the general report for the
// end step and then the handler's end names its own failed close; a full disk gives its dialog
// and the resume closes again. The bytes are on the disk either way (the sync came first).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_program.h"
#include "preload.h"

namespace mergeloom {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr char kShim[] = FAIL_CLOSE_SHIM;

// The keys up to the conversion of the sample on drive A into drive B: title, instructions, the
// name, the two drives, the field listing.
const std::string kKeys = "\r\rSAMPLE\rA\rB\r\r";

class FailedClose : public testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why =
            why_preload_cannot_load(kShim, "FAIL_CLOSE_PROBE=1", "fail_close loaded");
        !why.empty())
      GTEST_SKIP() << why;
    copy_sample(data.path());
  }
  std::vector<std::string> program(const std::vector<std::string>& settings) const {
    std::vector<std::string> fault = {"FAIL_CLOSE_SUFFIX=/SAMPLE.WP"};
    fault.insert(fault.end(), settings.begin(), settings.end());
    return with_preload(kShim, fault,
                        {MERGELOOM_BINARY, "--drive", "A=" + data.path().string(), "--drive",
                         "B=" + output.path().string()});
  }
  std::string merge_file() const { return read_file(output / "SAMPLE.WP"); }

  TempDir data, output;
  const std::string expected = read_file(kExamples / "expected" / "SAMPLE.WP");
};

TEST_F(FailedClose, AMediaErrorIsReportedAtTheEndStepAndAgainAtTheHandlersEnd) {
  ChildProgram run(program({}));
  run.send(kKeys);
  ASSERT_TRUE(run.wait_for_printout("Error # 72  has occurred in line 2178")) << run.out;
  run.send("x");
  EXPECT_EQ(run.finish(), 1);
  const auto printouts = split_printouts(run.out);
  ASSERT_FALSE(printouts.empty());
  EXPECT_NE(printouts.back().find("\nDisk Media Error in line 10100\n"), std::string::npos)
      << printouts.back();
  EXPECT_EQ(merge_file(), expected);
}

TEST_F(FailedClose, AFullDiskAtTheCloseResumesAndClosesAgain) {
  ChildProgram run(program({"FAIL_CLOSE_ERRNO=" + std::to_string(ENOSPC), "FAIL_CLOSE_TIMES=1"}));
  run.send(kKeys);
  ASSERT_TRUE(run.wait_for_printout("Insufficient disk space.  Please correct and then . . ."))
      << run.out;
  run.send("x");
  EXPECT_EQ(run.finish(), 0);
  EXPECT_EQ(merge_file(), expected);
}

}  // namespace
}  // namespace mergeloom
