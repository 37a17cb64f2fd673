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

namespace mergeloom {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr char kShim[] = FAIL_CLOSE_SHIM;

// The keys up to the conversion of the sample on drive A into drive B: title, instructions, the
// name, the two drives, the field listing.
const std::string kKeys = "\r\rSAMPLE\rA\rB\r\r";

// The program run through /usr/bin/env, with the library and its settings in the environment.
// A program built with AddressSanitizer is told to accept a library loaded before its runtime.
std::vector<std::string> with_shim(const std::vector<std::string>& settings,
                                   const std::vector<std::string>& program) {
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  std::vector<std::string> arguments = {
      "/usr/bin/env", std::string("LD_PRELOAD=") + kShim,
      "ASAN_OPTIONS=" + std::string(sanitizer ? sanitizer + std::string(":") : "") +
          "verify_asan_link_order=0"};
  arguments.insert(arguments.end(), settings.begin(), settings.end());
  arguments.insert(arguments.end(), program.begin(), program.end());
  return arguments;
}

// Empty when the library loads into the program; otherwise why not.
std::string why_the_shim_cannot_load() {
  if (!fs::exists(kShim)) return std::string("no ") + kShim;
  if (!fs::exists("/usr/bin/env")) return "no /usr/bin/env";
  const auto probe =
      run_program(with_shim({"FAIL_CLOSE_PROBE=1"}, {MERGELOOM_BINARY, "--version"}), "");
  if (probe.err.find("fail_close loaded") == std::string::npos) {
    return "the library did not load: " + probe.err;
  }
  return "";
}

class FailedClose : public testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = why_the_shim_cannot_load(); !why.empty()) GTEST_SKIP() << why;
    copy_sample(data.path());
  }
  std::vector<std::string> program(const std::vector<std::string>& settings) const {
    std::vector<std::string> fault = {"FAIL_CLOSE_SUFFIX=/SAMPLE.WP"};
    fault.insert(fault.end(), settings.begin(), settings.end());
    return with_shim(fault, {MERGELOOM_BINARY, "--drive", "A=" + data.path().string(), "--drive",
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
