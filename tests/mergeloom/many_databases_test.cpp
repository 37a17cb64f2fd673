// Many databases in one batch call, with their names looked up in kept listings of their
// directories: every output as a call of its own gives it, and a case variant of an output name
// found whether it stood there before the run or the run made it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "child_program.h"
#include "exit_status.h"

namespace mergeloom {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr int kDatabases = 300;

std::string numbered(const char* prefix, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%03d", prefix, n);
  return name;
}

TEST(ManyDatabases, OneCallGivesEveryOutputAsItsOwnCallDoes) {
  TempDir data, output;
  std::vector<std::string> arguments = {MERGELOOM_BINARY, "--batch", "--quiet", "--output-dir",
                                        output.path().string()};
  for (int n = 0; n < kDatabases; ++n) {
    for (const char* extension : {".HDR", ".DTA"}) {
      fs::copy_file(kExamples / (std::string("SAMPLE") + extension),
                    data / (numbered("S", n) + extension));
    }
    arguments.push_back((data / (numbered("S", n) + ".HDR")).string());
  }
  // X and x in one call: the output the run made for X stands for x's.
  for (const char* name : {"X", "x"}) {
    for (const char* extension : {".HDR", ".DTA"}) {
      fs::copy_file(kExamples / (std::string("SAMPLE") + extension),
                    data / (std::string(name) + extension));
    }
    arguments.push_back((data / (std::string(name) + ".HDR")).string());
  }
  // An output that stood there before, under another case.
  write_file(output / "s007.wp", "earlier");

  const Finished run = run_program(arguments, "");
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_EQ(run.out, "");
  const std::string expected = read_file(kExamples / "expected" / "SAMPLE.WP");
  for (int n = 0; n < kDatabases; ++n) {
    if (n == 7) continue;
    EXPECT_EQ(read_file(output / (numbered("S", n) + ".WP")), expected) << n;
  }
  EXPECT_EQ(read_file(output / "X.WP"), expected);
  EXPECT_FALSE(fs::exists(output / "x.WP"));
  EXPECT_FALSE(fs::exists(output / "S007.WP"));
  EXPECT_EQ(read_file(output / "s007.wp"), "earlier");
  EXPECT_NE(run.err.find("s007.wp: exists"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("X.WP: exists"), std::string::npos) << run.err;
  std::size_t lines = 0;
  for (char c : run.err) lines += c == '\n';
  EXPECT_EQ(lines, 2u) << run.err;
}

}  // namespace
}  // namespace mergeloom
