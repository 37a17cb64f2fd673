// The main of every test program: GoogleTest's, plus a record of each skipped test and its reason
// in the file that DOSTOOLS_SKIP_LOG names, which CTest prints after the run (see
// cmake/skipped_tests.cmake), so that a skip is never a mystery in the default output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

class SkipLog final : public testing::EmptyTestEventListener {
 public:
  explicit SkipLog(std::string path) : path_(std::move(path)) {}

  void OnTestEnd(const testing::TestInfo& test) override {
    const testing::TestResult& result = *test.result();
    if (!result.Skipped()) return;
    std::string reason;
    for (int i = 0; i < result.total_part_count(); ++i) {
      const testing::TestPartResult& part = result.GetTestPartResult(i);
      if (part.skipped() && part.message() != nullptr) reason = part.message();
    }
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
    if (reason.empty()) reason = "no reason given";
    // One line in one write, so that the test programs that CTest runs at once do not interleave.
    const std::string line =
        std::string(test.test_suite_name()) + "." + test.name() + ": " + reason + "\n";
    std::ofstream(path_, std::ios::app) << line << std::flush;
  }

 private:
  std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (const char* path = std::getenv("DOSTOOLS_SKIP_LOG"); path != nullptr && *path != '\0') {
    testing::UnitTest::GetInstance()->listeners().Append(new SkipLog(path));
  }
  return RUN_ALL_TESTS();
}
