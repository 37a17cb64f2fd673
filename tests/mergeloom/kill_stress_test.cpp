// `kill -9` at random moments of appends to a large merge file and a large CSV: after every kill
// the output is the old one or the whole new one, and the next run leaves no temporary file.
// STRESS_ROUNDS sets the number of kills for each output (default 20).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "child_program.h"
#include "exit_status.h"

namespace mergeloom {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr int kDefaultRounds = 20;
constexpr int kLongestWaitMs = 30;
constexpr int kRecords = 32000;

int rounds() {
  const char* setting = std::getenv("STRESS_ROUNDS");
  return setting == nullptr || *setting == '\0' ? kDefaultRounds : std::atoi(setting);
}

TEST(KillStress, AnAppendKilledAtRandomLeavesTheOldOutputOrTheWholeNewOne) {
  TempDir here;
  const fs::path out = here / "out";
  fs::create_directory(out);
  write_file(here / "HUGE.HDR", "A\r\n50\r\nB\r\n50\r\nC\r\n50\r\nD\r\n50\r\nE\r\n50\r\n");
  std::string data;
  for (int i = 0; i < kRecords; ++i) {
    data += std::string(50, static_cast<char>('a' + i % 26)) + std::string(199, 'x') + "\n";
  }
  write_file(here / "HUGE.DTA", data);
  std::mt19937 random(std::random_device{}());
  for (const char* format : {"wp", "csv"}) {
    const std::vector<std::string> append = {MERGELOOM_BINARY, "--batch", "--quiet",
                                             "--format",       format,    "--append",
                                             "--output-dir",   "out",     "HUGE"};
    for (const auto& entry : fs::directory_iterator(out)) fs::remove(entry.path());
    ASSERT_EQ(run_program(append, "", here.path()).status, kExitCompleted);
    const fs::path output = out / (std::string(format) == "wp" ? "HUGE.WP" : "HUGE.csv");
    const std::string old = read_file(output);
    ASSERT_EQ(run_program(append, "", here.path()).status, kExitCompleted);
    const std::string complete = read_file(output);
    int kept_old = 0;
    for (int round = 0; round < rounds(); ++round) {
      write_file(output, old);
      {
        ChildProgram killed(append, here.path());
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % kLongestWaitMs));
      }  // killed with SIGKILL unless it ended first
      const std::string now = read_file(output);
      ASSERT_TRUE(now == old || now == complete)
          << format << " round " << round << ": " << now.size() << " bytes";
      kept_old += now == old ? 1 : 0;
      ASSERT_EQ(run_program(append, "", here.path()).status, kExitCompleted);
      std::vector<std::string> left;
      for (const auto& entry : fs::directory_iterator(out)) {
        left.push_back(entry.path().filename().string());
      }
      ASSERT_EQ(left, std::vector<std::string>{output.filename().string()}) << round;
    }
    std::cout << format << ": " << kept_old << " of " << rounds()
              << " kills came before the commit\n";
  }
}

}  // namespace
}  // namespace mergeloom
