// Runs cut short at every moment: a preloaded library kills the program just before its N-th
// change to the disk (a write, a copy, a sync, a rename or a link), for every N of a run. After
// each kill the output is absent, the old file, or complete and the same bytes as a clean run's;
// a temporary file left behind is private (mode 0600) unless it is complete, and the next run
// removes it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_program.h"
#include "exit_status.h"
#include "preload.h"

namespace mergeloom {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr char kShim[] = CRASH_AT_SHIM;
constexpr int kKilled = 128 + 9;
constexpr int kRecords = 4000;  // about 280 KiB of merge file: several windows of output

struct CrashCase {
  std::string label;
  std::string format;   // wp or csv
  std::string request;  // "", --replace or --append
  bool unnamed;         // files without a name (O_TMPFILE), else temporary names
};
void PrintTo(const CrashCase& c, std::ostream* os) {
  *os << c.label;
}

std::string database_of(int records) {
  const std::string sample = read_file(kExamples / "SAMPLE.DTA");
  std::string data;
  for (int i = 0; i < records; ++i)
    data += sample.substr(static_cast<std::size_t>(i % 12) * 76, 76);
  return data;
}

class Crash : public testing::TestWithParam<CrashCase> {};

TEST_P(Crash, LeavesTheOldOutputOrTheWholeNewOne) {
  if (const std::string why = why_preload_cannot_load(kShim, "CRASH_PROBE=1", "crash_at loaded");
      !why.empty())
    GTEST_SKIP() << why;
  const CrashCase& c = GetParam();
  TempDir here;
  const fs::path out = here / "out";
  const std::string name = c.format == "csv" ? "BIG.csv" : "BIG.WP";
  const fs::path output = out / name;
  write_file(here / "BIG.HDR", read_file(kExamples / "SAMPLE.HDR"));
  std::vector<std::string> program = {MERGELOOM_BINARY, "--batch",      "--quiet", "--format",
                                      c.format,         "--output-dir", "out"};
  if (!c.request.empty()) program.push_back(c.request);
  program.push_back("BIG");

  // The old output (a run over three records), and the clean result of the run.
  fs::create_directory(out);
  write_file(here / "BIG.DTA", database_of(3));
  ASSERT_EQ(run_program({MERGELOOM_BINARY, "--batch", "--quiet", "--format", c.format,
                         "--output-dir", "out", "BIG"},
                        "", here.path())
                .status,
            kExitCompleted);
  const std::string old = c.request.empty() ? std::string() : read_file(output);
  write_file(here / "BIG.DTA", database_of(kRecords));
  const auto start_over = [&] {
    fs::remove_all(out);
    fs::create_directory(out);
    if (!c.request.empty()) write_file(output, old);
  };
  start_over();
  const fs::path count_file = here / "count";
  std::vector<std::string> settings = {"CRASH_COUNT_FILE=" + count_file.string()};
  if (!c.unnamed) settings.push_back("CRASH_NO_TMPFILE=1");
  const Finished clean = run_program(with_preload(kShim, settings, program), "", here.path());
  ASSERT_EQ(clean.status, kExitCompleted) << clean.err;
  const std::string complete = read_file(output);
  const int moments = std::stoi(read_file(count_file));
  ASSERT_GE(moments, 3);

  for (int n = 1; n <= moments; ++n) {
    start_over();
    std::vector<std::string> killed_settings = {"CRASH_AT_CALL=" + std::to_string(n)};
    if (!c.unnamed) killed_settings.push_back("CRASH_NO_TMPFILE=1");
    const Finished killed =
        run_program(with_preload(kShim, killed_settings, program), "", here.path());
    ASSERT_EQ(killed.status, kKilled) << "moment " << n << ": " << killed.err;
    const bool exists = fs::exists(output);
    const std::string now = exists ? read_file(output) : std::string();
    if (c.request.empty()) {
      EXPECT_TRUE(!exists || now == complete) << "moment " << n;
    } else {
      EXPECT_TRUE(exists && (now == old || now == complete)) << "moment " << n;
    }
    for (const auto& entry : fs::directory_iterator(out)) {
      if (entry.path().filename() == name) continue;
      struct stat st {};
      ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
      // Private while written; the output's own mode only once it holds the whole output.
      EXPECT_TRUE((st.st_mode & 0777) == 0600u || read_file(entry.path()) == complete)
          << "moment " << n << ": " << entry.path();
    }
    // The next run, which finishes the job or refuses an output that is complete, leaves no
    // temporary file.
    const Finished next = run_program(program, "", here.path());
    EXPECT_TRUE(next.status == kExitCompleted || (c.request.empty() && now == complete))
        << "moment " << n << ": " << next.err;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(out)) {
      left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{name}) << "moment " << n;
  }
}

std::vector<CrashCase> crash_cases() {
  std::vector<CrashCase> cases;
  for (const char* format : {"wp", "csv"}) {
    for (const char* request : {"", "--replace", "--append"}) {
      for (bool unnamed : {true, false}) {
        const std::string what = *request == '\0'    ? "New"
                                 : request[2] == 'r' ? "Replace"
                                                     : "Append";
        cases.push_back({std::string(format == std::string("wp") ? "Wp" : "Csv") + what +
                             (unnamed ? "Unnamed" : "Named"),
                         format, request, unnamed});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryMoment, Crash, testing::ValuesIn(crash_cases()),
                         [](const testing::TestParamInfo<CrashCase>& info) {
                           return info.param.label;
                         });

}  // namespace
}  // namespace mergeloom
