// Bad input from outside, through the real program in scripted mode: a header of several
// megabytes, files that are directories or cannot be read, binary garbage, empty files, names
// with odd bytes, and the end of the input at every wait. Every run must end in time, showing a
// dialog, a report or the end of the conversion, with the status that tells which, and never
// leave a broken merge file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "child_program.h"
#include "exit_status.h"
#include "fake_run.h"
#include "merge_file.h"

namespace mergeloom {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

constexpr std::size_t kMegabyte = 1024 * 1024;
constexpr char kCompleted[] = "is now completed.";
constexpr char kBreak[] = "*Break*";
constexpr char kImproperName[] = "You have used an improper filename.";
constexpr char kWriteProtected[] = "Disk is write-protected.  Please correct and then . . .";
const test_support::UserIds kUnprivileged = test_support::unprivileged_user();

// The status that the last screen of a run calls for: Break, the general error report, or the
// completion report.
int status_shown_by(const std::string& last_screen) {
  if (last_screen.find(kBreak) != std::string::npos) return kExitBreak;
  if (last_screen.find("has occurred in line") != std::string::npos) return kExitFailed;
  return kExitCompleted;
}

// The keys of a conversion of NAME from drive A into drive A: the title, the instructions, the
// three answers, the field listing.
std::string conversion_keys(const std::string& name) {
  return "\r\r" + name + "\rA\rA\r\r";
}

std::string repeated(const std::string& piece, std::size_t size) {
  std::string out;
  out.reserve(size + piece.size());
  while (out.size() < size) out += piece;
  return out;
}

std::string garbage(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xff);
  return out;
}

struct Outcome {
  int status = -1;
  std::string last;  // the last screen printout
  std::string err;
};

// Runs the program in `directory` (drive A and every other drive) with `keys` as the whole of
// its input. As root, it runs as the unprivileged user, so that a file's mode can keep it out.
Outcome run_in(const TempDir& directory, const std::string& keys) {
  std::optional<test_support::UserIds> run_as;
  if (::geteuid() == 0) {
    fs::permissions(directory.path(), fs::perms::all);
    run_as = kUnprivileged;
  }
  const auto result = run_program({MERGELOOM_BINARY}, keys, directory.path(), run_as);
  const auto printouts = split_printouts(result.out);
  return {result.status, printouts.empty() ? "" : printouts.back(), result.err};
}

// As root, hands a file to the user the program runs as.
void give_to_program(const fs::path& path) {
  if (::geteuid() == 0 && ::chown(path.c_str(), kUnprivileged.uid, kUnprivileged.gid) != 0) {
    ADD_FAILURE() << "cannot hand " << path << " to the unprivileged user";
  }
}

// Makes everything in the directory readable and writable by the program's user.
void open_up(const TempDir& directory) {
  for (const auto& entry : fs::directory_iterator(directory.path())) {
    fs::permissions(entry.path(), fs::perms::all);
    give_to_program(entry.path());
  }
}

// What stands on the disk under one of the database's names.
enum class Kind { kFile, kDirectory, kUnreadable, kReadOnly };

struct Entry {
  std::string name;
  Kind kind = Kind::kFile;
  std::string bytes;
};

void put(const TempDir& directory, const Entry& entry) {
  const fs::path path = directory / entry.name;
  if (entry.kind == Kind::kDirectory) {
    fs::create_directory(path);
    return;
  }
  write_file(path, entry.bytes);
  give_to_program(path);
  if (entry.kind == Kind::kUnreadable) fs::permissions(path, fs::perms::none);
  if (entry.kind == Kind::kReadOnly) {
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
}

struct BadDiskCase {
  std::string label;
  std::vector<Entry> entries;
  std::string shown;                 // on the last screen
  std::optional<std::string> merge;  // the merge file X.WP afterwards, when one is made
};
void PrintTo(const BadDiskCase& c, std::ostream* os) {
  *os << c.label;
}

class BadDisk : public testing::TestWithParam<BadDiskCase> {};

TEST_P(BadDisk, EndsWithADialogOrAReport) {
  const BadDiskCase& c = GetParam();
  TempDir here;
  for (const Entry& entry : c.entries) put(here, entry);
  const Outcome run = run_in(here, conversion_keys("X") + "\r");
  EXPECT_EQ(run.status, status_shown_by(run.last)) << run.err << run.last;
  EXPECT_NE(run.last.find(c.shown), std::string::npos) << run.last;
  if (c.merge) {
    EXPECT_EQ(read_file(here / "X.WP"), *c.merge);
  } else if (fs::is_regular_file(here / "X.WP")) {
    EXPECT_EQ(fs::file_size(here / "X.WP") % kBlockSize, 0u);
  }
  open_up(here);
}

const std::string kHeader = "NAME\r\n5\r\n";
const std::string kData = "SMITH\nJONES\n";
const std::string kRecords = "SMITH\x12\n\x05\nJONES\x12\n\x05\n";

INSTANTIATE_TEST_SUITE_P(
    Files, BadDisk,
    testing::Values(
        BadDiskCase{"HeaderOfSeveralMegabytesOfFields",
                    {{"X.HDR", Kind::kFile, repeated("NAME\r\n1\r\n", 4 * kMegabyte)},
                     {"X.DTA", Kind::kFile, kData}},
                    "Error # 9  has occurred in line 1190",
                    std::nullopt},
        BadDiskCase{
            "HeaderOfSeveralMegabytesOnOneLine",
            {{"X.HDR", Kind::kFile, std::string(4 * kMegabyte, 'A')}, {"X.DTA", Kind::kFile, "ab"}},
            kCompleted,
            new_merge_file("\x12\n\x05\n\x12\n\x05\n")},
        BadDiskCase{"HeaderOfSeveralMegabytesOfNulBytes",
                    {{"X.HDR", Kind::kFile, std::string(4 * kMegabyte, '\0')},
                     {"X.DTA", Kind::kFile, "ab"}},
                    kCompleted,
                    new_merge_file("\x05\n\x05\n")},
        BadDiskCase{"LengthOfAMegabyteOfDigits",
                    {{"X.HDR", Kind::kFile, "NAME\r\n" + std::string(kMegabyte, '9') + "\r\n"},
                     {"X.DTA", Kind::kFile, kData}},
                    "Error # 6  has occurred in line 1200",
                    std::nullopt},
        BadDiskCase{"EmptyHeader",
                    {{"X.HDR", Kind::kFile, ""}, {"X.DTA", Kind::kFile, "abc"}},
                    kCompleted,
                    new_merge_file("\x05\n\x05\n\x05\n")},
        BadDiskCase{"EmptyDataFile",
                    {{"X.HDR", Kind::kFile, kHeader}, {"X.DTA", Kind::kFile, ""}},
                    kCompleted,
                    new_merge_file("")},
        BadDiskCase{"HeaderIsADirectory",
                    {{"X.HDR", Kind::kDirectory, ""}, {"X.DTA", Kind::kFile, kData}},
                    "The file A:X.HDR was not found.",
                    std::nullopt},
        BadDiskCase{"DataFileIsADirectory",
                    {{"X.HDR", Kind::kFile, kHeader}, {"X.DTA", Kind::kDirectory, ""}},
                    "The file A:X.DTA was not found.",
                    std::nullopt},
        BadDiskCase{"MergeFileIsADirectory",
                    {{"X.HDR", Kind::kFile, kHeader},
                     {"X.DTA", Kind::kFile, kData},
                     {"X.WP", Kind::kDirectory, ""}},
                    "Error # 72  has occurred in line 2040",
                    std::nullopt},
        BadDiskCase{"HeaderCannotBeRead",
                    {{"X.HDR", Kind::kUnreadable, kHeader}, {"X.DTA", Kind::kFile, kData}},
                    "Error # 72  has occurred in line 1160",
                    std::nullopt},
        BadDiskCase{"DataFileCannotBeRead",
                    {{"X.HDR", Kind::kFile, kHeader}, {"X.DTA", Kind::kUnreadable, kData}},
                    "Error # 72  has occurred in line 2010",
                    std::nullopt},
        BadDiskCase{"MergeFileCannotBeWritten",
                    {{"X.HDR", Kind::kFile, kHeader},
                     {"X.DTA", Kind::kFile, kData},
                     {"X.WP", Kind::kReadOnly, "old"}},
                    kWriteProtected,
                    "old"},
        BadDiskCase{"BinaryGarbage",
                    {{"X.HDR", Kind::kFile, garbage(64 * 1024, 1)},
                     {"X.DTA", Kind::kFile, garbage(64 * 1024, 2)}},
                    "",
                    std::nullopt},
        BadDiskCase{"BinaryGarbageOfFewFields",
                    {{"X.HDR", Kind::kFile, "A\r\n3\r\nB\r\n250\r\nC\r\n9\r\n"},
                     {"X.DTA", Kind::kFile, garbage(64 * 1024, 3)}},
                    kCompleted,
                    std::nullopt}),
    [](const auto& info) { return info.param.label; });

// A name or a drive with bytes that no DOS name holds, or that the host would take for part of
// a path, is an improper filename; other odd bytes are only a name that is not there. Nothing is
// created either way.
struct OddNameCase {
  std::string label;
  std::string keys;  // after the title and the instructions
  std::string shown;
};
void PrintTo(const OddNameCase& c, std::ostream* os) {
  *os << c.label;
}

class OddName : public testing::TestWithParam<OddNameCase> {};

TEST_P(OddName, IsRefusedOrNotFound) {
  const OddNameCase& c = GetParam();
  TempDir here;
  write_file(here / "X.HDR", kHeader);
  write_file(here / "X.DTA", kData);
  const auto result = run_program({MERGELOOM_BINARY}, "\r\r" + c.keys, here.path());
  EXPECT_EQ(result.status, kExitBreak) << result.err;
  const auto printouts = split_printouts(result.out);
  ASSERT_FALSE(printouts.empty());
  bool shown = false;
  for (const std::string& printout : printouts)
    shown = shown || printout.find(c.shown) != std::string::npos;
  EXPECT_TRUE(shown) << printouts.back();
  EXPECT_NE(printouts.back().find(kBreak), std::string::npos) << printouts.back();
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(here.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"X.DTA", "X.HDR"}));
}

const std::string kNotFound = " was not found.";

INSTANTIATE_TEST_SUITE_P(
    Answers, OddName,
    testing::Values(OddNameCase{"Slash", "..\r/X\rA\rA\r", kImproperName},
                    OddNameCase{"Backslash", "..\\X\rA\rA\r", kImproperName},
                    OddNameCase{"Wildcards", "X*?\rA\rA\r", kImproperName},
                    OddNameCase{"Colon", "A:X\rA\rA\r", kImproperName},
                    OddNameCase{"ControlCharacter", "X\x01Y\rA\rA\r", kImproperName},
                    OddNameCase{"TabInside", "X\tY\rA\rA\r", kImproperName},
                    OddNameCase{"EmptyName", "\"\"\rA\rA\r", kImproperName},
                    OddNameCase{"OnlyAnExtension", ".HDR\rA\rA\r", kImproperName},
                    OddNameCase{"QuotedWithBlanks", "\"X Y\"\rA\rA\r", kNotFound},
                    OddNameCase{"HighBytes", "X\xe9\xff\x80\rA\rA\r", kNotFound},
                    OddNameCase{"Utf8", "X\xc3\xa9\rA\rA\r", kNotFound},
                    OddNameCase{"DriveOfAHighByte", "X\r\xff\rA\r", kImproperName},
                    OddNameCase{"DriveZ", "X\rZ\rA\r", kImproperName},
                    OddNameCase{"DriveDigit", "X\rA\r1\r\r", kImproperName}),
    [](const auto& info) { return info.param.label; });

// The end of the input at every wait and at every key of an answer is a Break: a line end,
// "*Break*" and the end, with status 130; only the whole script reaches the end of the run.
struct ScriptCase {
  std::string label;
  std::vector<Entry> entries;
  std::string keys;
  std::string whole_run_shows;  // on the last screen when every key was sent
};
void PrintTo(const ScriptCase& c, std::ostream* os) {
  *os << c.label;
}

class InputEnds : public testing::TestWithParam<ScriptCase> {};

TEST_P(InputEnds, AtEveryWaitWithABreak) {
  const ScriptCase& c = GetParam();
  TempDir here;
  for (const Entry& entry : c.entries) put(here, entry);
  for (std::size_t sent = 0; sent <= c.keys.size(); ++sent) {
    const auto result = run_program({MERGELOOM_BINARY}, c.keys.substr(0, sent), here.path());
    const auto printouts = split_printouts(result.out);
    ASSERT_FALSE(printouts.empty()) << "after " << sent << " keys";
    const std::string& last = printouts.back();
    ASSERT_EQ(result.status, status_shown_by(last)) << "after " << sent << " keys: " << result.err;
    const std::string expected = sent == c.keys.size() ? c.whole_run_shows : kBreak;
    EXPECT_NE(last.find(expected), std::string::npos) << "after " << sent << " keys:\n" << last;
    if (fs::is_regular_file(here / "X.WP")) {
      EXPECT_EQ(fs::file_size(here / "X.WP") % kBlockSize, 0u) << "after " << sent << " keys";
    }
    fs::remove(here / "X.WP");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, InputEnds,
    testing::Values(ScriptCase{"ConversionWithTheLongRecordWarning",
                               {{"X.HDR", Kind::kFile, "NAME\r\n5\r\nNOTE\r\n200\r\n"},
                                {"X.DTA", Kind::kFile, std::string(206, 'n')}},
                               conversion_keys("X") + "\r",
                               kCompleted},
                    ScriptCase{"NotFoundDialog",
                               {{"X.HDR", Kind::kFile, kHeader}},
                               conversion_keys("X") + "?rf",
                               kBreak},
                    ScriptCase{"GeneralReport",
                               {{"X.HDR", Kind::kFile, repeated("F\r\n1\r\n", 2000)},
                                {"X.DTA", Kind::kFile, kData}},
                               "\r\rX\rA\rA\r\r",
                               "Error # 9  has occurred in line 1190"},
                    ScriptCase{"ImproperNameAndRedo",
                               {{"X.HDR", Kind::kFile, kHeader}, {"X.DTA", Kind::kFile, kData}},
                               "\r\rA,B\rX/\rA\rA\r\"X\"\rA\rA\r\r",
                               kCompleted}),
    [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace mergeloom
