// text --in-place cut short at every moment: a preloaded library kills the program just before
// its N-th change to the disk (a write, a sync, a link or a rename), for every N of a run over
// two files with a backup. After each kill every file is its old text or the whole new one, a
// backup is the old text, anything else left is private (0600), and the next run leaves nothing
// but the files and their backups.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "scratch_directory.h"

namespace {

namespace fs = std::filesystem;

constexpr int kKilled = 128 + 9;

using text_tests::Result;

class InPlaceCrash : public text_tests::InScratchDirectory<::testing::TestWithParam<bool>> {
 protected:
  InPlaceCrash() : InScratchDirectory("text_in_place_crash") {}
  std::string name_of_test() const override { return GetParam() ? "unnamed" : "named"; }

  // Runs text in the test's directory with the words, under the library when settings are
  // given (CRASH_... assignments); standard error is taken with standard output.
  Result text(const std::string& words, const std::string& settings = "") {
    std::string command = "cd '" + dir_.string() + "' && { ";
    if (!settings.empty()) {
      command += std::string("env LD_PRELOAD='") + CRASH_AT_SHIM +
                 "' ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" " +
                 settings + (GetParam() ? "" : " CRASH_NO_TMPFILE=1") + " ";
    }
    command += std::string("'") + TEXT_BINARY + "' " + words + "; } 2>&1";
    return text_tests::run_shell(command);
  }
};

TEST_P(InPlaceCrash, LeavesEachFileOldOrWholeAndNothingAfterTheNextRun) {
  if (!fs::exists(CRASH_AT_SHIM)) GTEST_SKIP() << "no " << CRASH_AT_SHIM;
  if (text("--version", "CRASH_PROBE=1").out.find("crash_at loaded") == std::string::npos) {
    GTEST_SKIP() << "the library does not load into text";
  }
  std::string big;  // several blocks of output
  std::string big_new;
  while (big.size() < 300000) {
    big += "a line of text  \r\n";
    big_new += "a line of text\r\n";
  }
  big_new += "\x1a";
  const std::string small = "b  \r\n";
  const std::string small_new = "b\r\n\x1a";
  const std::string words = "--in-place --backup -t a.txt b.txt";
  const auto start_over = [&] {
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
    write("a.txt", big);
    write("b.txt", small);
  };

  start_over();
  const fs::path count = dir_.parent_path() / (dir_.filename().string() + ".count");
  const Result clean = text(words, "CRASH_COUNT_FILE='" + count.string() + "'");
  ASSERT_EQ(clean.status, 0) << clean.out;
  ASSERT_EQ(read(dir_ / "a.txt"), big_new);
  const int moments = std::stoi(read(count));
  fs::remove(count);
  ASSERT_GE(moments, 8);

  const std::set<std::string> ours = {"a.txt", "b.txt", "a.txt~", "b.txt~"};
  for (int n = 1; n <= moments; ++n) {
    SCOPED_TRACE("killed before change " + std::to_string(n) + " of " + std::to_string(moments));
    start_over();
    ASSERT_EQ(text(words, "CRASH_AT_CALL=" + std::to_string(n)).status, kKilled);
    const std::string a = read(dir_ / "a.txt");
    const std::string b = read(dir_ / "b.txt");
    EXPECT_TRUE(a == big || a == big_new) << a.size() << " bytes";
    EXPECT_TRUE(b == small || b == small_new) << b;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name == "a.txt~") {
        EXPECT_TRUE(read(entry.path()) == big);
      }
      if (name == "b.txt~") {
        EXPECT_EQ(read(entry.path()), small);
      }
      if (ours.count(name) != 0) continue;
      // A temporary file: private while written; the file's own mode only once it holds the
      // whole new text.
      struct stat st {};
      ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
      const std::string left = read(entry.path());
      EXPECT_TRUE((st.st_mode & 0777) == 0600u || left == big_new || left == small_new)
          << name << " is left and not private";
    }
    // The next run converts both files again (a crash between the backup's link and the commit
    // leaves the file and its backup one file), with backups of what it found.
    const Result next = text(words);
    EXPECT_EQ(next.status, 0) << next.out;
    EXPECT_TRUE(read(dir_ / "a.txt") == big_new);
    EXPECT_EQ(read(dir_ / "b.txt"), small_new);
    const std::string a_backup = read(dir_ / "a.txt~");
    const std::string b_backup = read(dir_ / "b.txt~");
    EXPECT_TRUE(a_backup == big || a_backup == big_new);
    EXPECT_TRUE(b_backup == small || b_backup == small_new);
    for (const auto& entry : fs::directory_iterator(dir_)) {
      EXPECT_EQ(ours.count(entry.path().filename().string()), 1u)
          << entry.path().filename() << " is left after the next run";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryMoment, InPlaceCrash, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Unnamed" : "Named");
                         });

}  // namespace
