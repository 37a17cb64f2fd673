// Many databases in one batch call, with their names looked up in kept listings of their
// directories: every output as a call of its own gives it, a case variant of an output name
// found whether it stood there before the run or the run made it, and each data file found
// under the exact name, else under the first case variant in sorted order.
#include <gtest/gtest.h>

#include <cstddef>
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

// The merge file of `records` (each a list of values, trailing blanks already gone), worked out
// apart from the program: a field line per value, a record mark per record, the end-of-file
// mark, then the final block filled with what the block before it held at those places (zeros
// when there is none).
std::string merge_file_of(const std::vector<std::vector<std::string>>& records) {
  constexpr std::size_t kBlock = 128;
  std::string bytes;
  for (const std::vector<std::string>& record : records) {
    for (const std::string& value : record) bytes += value + "\x12\n";
    bytes += "\x05\n";
  }
  bytes += '\x1a';
  const std::size_t last = (bytes.size() - 1) / kBlock * kBlock;
  for (std::size_t at = bytes.size(); at % kBlock != 0; ++at) {
    bytes += last == 0 ? '\0' : bytes[at - kBlock];
  }
  return bytes;
}

// Forty databases of five kinds of names, each with its own widths and records (and a decoy data
// file, holding other records, where a case variant of its name stands beside the one to use):
// the header and data in the same case; the data file in lower case only; the header in lower
// case only; the exact data name beside a lower-case variant; two variants, of which the first
// in sorted order is used. One call converts them all into the merge files worked out apart.
TEST(ManyDatabases, EachDataFileIsFoundUnderItsExactNameElseItsFirstCaseVariant) {
  TempDir data, output;
  std::vector<std::string> arguments = {MERGELOOM_BINARY, "--batch", "--quiet", "--output-dir",
                                        output.path().string()};
  std::vector<std::pair<std::string, std::string>> expected;  // output name, bytes
  for (int n = 0; n < 40; ++n) {
    const std::string upper = numbered("DB", n);
    const std::string lower = numbered("db", n);
    const int widths[] = {3 + n % 7, 10 + n % 13};
    const auto records_of = [&](const std::string& tag, int count) {
      std::string dta;
      std::vector<std::vector<std::string>> records;
      for (int r = 0; r < count; ++r) {
        records.emplace_back();
        for (const int width : widths) {
          std::string value = tag + std::to_string(r) + "." + std::to_string(width);
          value.resize(static_cast<std::size_t>(width), ' ');
          dta += value;
          while (!value.empty() && value.back() == ' ') value.pop_back();
          records.back().push_back(value);
        }
        dta += '\r';
      }
      return std::pair(dta, records);
    };
    const auto [dta, records] = records_of(std::to_string(n) + "-", 1 + n * 7 % 30);
    const std::string decoy = records_of("decoy", 2).first;
    const std::string hdr = "NAME\r\n" + std::to_string(widths[0]) + "\r\nCITY\r\n" +
                            std::to_string(widths[1]) + "\r\n";
    std::string header_name = upper + ".HDR";
    switch (n % 5) {
      case 0:
        write_file(data / (upper + ".DTA"), dta);
        break;
      case 1:
        write_file(data / (lower + ".dta"), dta);
        break;
      case 2:
        header_name = lower + ".hdr";
        write_file(data / (upper + ".DTA"), dta);
        break;
      case 3:
        write_file(data / (upper + ".DTA"), dta);
        write_file(data / (lower + ".dta"), decoy);
        break;
      case 4:
        write_file(data / (lower + ".DTA"), dta);
        write_file(data / (lower + ".dta"), decoy);
        break;
    }
    write_file(data / header_name, hdr);
    arguments.push_back((data / header_name).string());
    expected.emplace_back((n % 5 == 2 ? lower : upper) + ".WP", merge_file_of(records));
  }

  const Finished run = run_program(arguments, "");
  EXPECT_EQ(run.status, kExitCompleted) << run.err;
  EXPECT_EQ(run.err, "");
  std::size_t outputs = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(output.path())) ++outputs;
  EXPECT_EQ(outputs, expected.size());
  for (const auto& [name, bytes] : expected) EXPECT_EQ(read_file(output / name), bytes) << name;
}

}  // namespace
}  // namespace mergeloom
