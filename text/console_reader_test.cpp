/*
 * Checks that a console reader splits raw input bytes into the same lines however the reads divide
 * them. One table of inputs drives two tests: the first takes each line with read_console_line,
 * the second takes runs with next_plain_run and falls back to read_console_line where no run is
 * given. Both compare the complete lines, and then the unfinished text that stays in the line
 * buffer when the input ends without a mark. A separate test makes a read fail part way and looks
 * at the failure log.
 */
#include "console_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "fake_dos.h"

namespace text {
namespace {

using Lines = std::vector<std::string>;

const std::string k511(511, 'x');
const std::string k600(600, 'y');

// The name also becomes the test's name, so it must be unique and made of letters, digits and
// underscores, as GoogleTest requires.
struct ConsoleCase {
  const char* name;
  std::string input;
  Lines lines;       // the complete lines, before the input ends
  std::string last;  // the last line, when the input ends without a mark after text
};
void PrintTo(const ConsoleCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadConsoleLine : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(ReadConsoleLine, GivesTheCompleteLinesAtAnyBlockSize) {
  // Reads of 1, 2 and 5 bytes put a block's end inside a CR LF pair and between a CR and the mark;
  // 100000 is more than any input in the table.
  for (std::size_t block : {1, 2, 5, 100000}) {
    FakeDos dos;
    dos.standard_input = GetParam().input;
    dos.max_read = block;
    FailureLog failures;
    // The reader asks for kConsoleBlockSize bytes at each refill, so the block has to be that
    // large even where max_read gives one byte.
    ConsoleReader reader(dos, failures, std::make_unique<char[]>(kConsoleBlockSize));
    char line[kLineBufferSize];
    Lines lines;
    std::size_t length = 0;
    while (!reader.read_console_line(line, length)) {
      EXPECT_EQ(line[length], '\0');
      // Built with the length, since a zero byte is an ordinary character and would cut a C string
      // short.
      lines.emplace_back(line, length);
    }
    EXPECT_EQ(lines, GetParam().lines) << "reads of " << block;
    // The buffer also holds text after a mark ended the input ("cd" in "ab\r\ncd\x1a"), so it
    // counts as a last line only when the reader says so.
    EXPECT_EQ(reader.ends_in_last_line() ? std::string(line, length) : "", GetParam().last)
        << "reads of " << block;
    EXPECT_TRUE(failures.empty());
  }
}

// Text that runs past a chunk of the look-ahead scan, with the line end at every place in it.
Lines long_lines() {
  Lines lines;
  // Lengths 60, 67, ... 193 lie on both sides of 64, 128 and 192, the multiples of the 64-byte
  // scan chunk.
  for (std::size_t n = 60; n < 200; n += 7) lines.push_back(std::string(n, 'a'));
  return lines;
}
std::string joined(const Lines& lines, const std::string& end) {
  std::string all;
  for (const std::string& line : lines) all += line + end;
  return all;
}

// Runs taken where there are any, lines elsewhere: the same lines, and a run ends only after an
// LF.
TEST_P(ReadConsoleLine, GivesTheSameLinesInRuns) {
  for (std::size_t block : {1, 2, 5, 100000}) {
    FakeDos dos;
    dos.standard_input = GetParam().input;
    dos.max_read = block;
    FailureLog failures;
    ConsoleReader reader(dos, failures, std::make_unique<char[]>(kConsoleBlockSize));
    char line[kLineBufferSize];
    Lines lines;
    std::size_t length = 0;
    for (;;) {
      bool lone = false;
      if (const char* run = reader.next_plain_run(length, lone)) {
        const std::string text(run, length);
        ASSERT_EQ(text.back(), '\n');
        // In a run each CR has its LF, so more LFs than CRs means a lone one.
        const bool has_lone = text[0] == '\n' || std::count(text.begin(), text.end(), '\n') !=
                                                     std::count(text.begin(), text.end(), '\r');
        // Checked one way only: the scan for lone LFs may go past the run's end. In "a\r\n", 600
        // letters and "\n", the run is the first line, yet the flag is set.
        EXPECT_TRUE(lone || !has_lone) << "a lone LF is always told";
        std::size_t from = 0;
        for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
          // Without at > from, an LF at the very start would index before the text.
          const std::size_t end = at > from && text[at - 1] == '\r' ? at - 1 : at;
          lines.push_back(text.substr(from, end - from));
        }
        continue;
      }
      if (reader.read_console_line(line, length)) break;
      lines.emplace_back(line, length);
    }
    EXPECT_EQ(lines, GetParam().lines) << "reads of " << block;
    EXPECT_EQ(reader.ends_in_last_line() ? std::string(line, length) : "", GetParam().last)
        << "reads of " << block;
  }
}

// A line that reaches 511 characters is handed out before its line end is read, so 511 characters
// and CR LF give that line and an empty one, while 510 give one line. Literals are split after
// some hex escapes because a following b would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ReadConsoleLine,
    ::testing::Values(
        ConsoleCase{"MarkDiscardsTheTextBeforeIt", "ab\r\ncd\x1a", {"ab"}, ""},
        ConsoleCase{"MarkAlone", "abc\x1a", {}, ""},
        ConsoleCase{"CrBeforeTheMarkIsDropped",
                    "a\r\x1a"
                    "b\r\n",
                    {},
                    ""},
        ConsoleCase{"CrAloneIsDropped", "ab\rcd\r\n", {"abcd"}, ""},
        ConsoleCase{"LineFeedAloneEndsALine", "a\nb\r\n", {"a", "b"}, ""},
        ConsoleCase{"EndWithoutMarkGivesALastLine", "x\r\ny", {"x"}, "y"},
        ConsoleCase{"LineFeedsOnly", "a  b\nc\n", {"a  b", "c"}, ""},
        ConsoleCase{"LineFeedsAndALastLine", "a\n\nb", {"a", ""}, "b"},
        ConsoleCase{"CrCrLfIsOneLineEnd", "a\r\r\nb\r\n", {"a", "b"}, ""},
        ConsoleCase{"LfCrIsALineEndAndADroppedCr", "a\n\rb\n", {"a", "b"}, ""},
        ConsoleCase{"CrAtTheEndIsDropped", "xy\r", {}, "xy"},
        ConsoleCase{"CrBeforeTheLastCharacter", "a\rb", {}, "ab"},
        ConsoleCase{"CrAloneAfterTheLastLine", "ab\r\n\r", {"ab"}, ""},
        ConsoleCase{"HighBytesAreOrdinaryCharacters",
                    "a\x9a"
                    "b\x8d\x8a\xc1\xff\r\n",
                    {"a\x9a"
                     "b\x8d\x8a\xc1\xff"},
                    ""},
        ConsoleCase{
            "ZeroAfterADroppedCrStays", std::string("a\r\0b\r\n", 6), {std::string("a\0b", 3)}, ""},
        ConsoleCase{"ZerosInLinesStay",
                    std::string("a\0b\nc\0\r\n\0\r\n\0", 12),
                    {std::string("a\0b", 3), std::string("c\0", 2), std::string(1, '\0')},
                    std::string(1, '\0')},
        ConsoleCase{"EmptyLines", "\r\n\r\n", {"", ""}, ""},
        ConsoleCase{"LongLineInPieces", k600 + "\r\n", {k600.substr(0, 511), k600.substr(511)}, ""},
        ConsoleCase{
            "LongUnixLineInPieces", k600 + "\n", {k600.substr(0, 511), k600.substr(511)}, ""},
        ConsoleCase{"LineOf511", k511 + "\r\n", {k511, ""}, ""},
        ConsoleCase{"UnixLineOf511", k511 + "\n", {k511, ""}, ""},
        ConsoleCase{"LineOf510", k511.substr(1) + "\r\nz\n", {k511.substr(1), "z"}, ""},
        ConsoleCase{"MarkAfterLines", "a\nb\r\nc\x1a", {"a", "b"}, ""},
        ConsoleCase{
            "ZeroAfterLines", std::string("a\nb\0c\n", 6), {"a", std::string("b\0c", 3)}, ""},
        ConsoleCase{"LinesAcrossScanChunks", joined(long_lines(), "\n"), long_lines(), ""},
        ConsoleCase{"DosLinesAcrossScanChunks", joined(long_lines(), "\r\n"), long_lines(), ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadConsoleLine, AFailedReadEndsTheInputAndIsReported) {
  FakeDos dos;
  dos.standard_input = "ab\ncd\n";
  // The reads give "ab\nc" before the fault, so the c is left as unfinished text.
  dos.read_fault = FakeDos::Fault{FakeDos::kInputName, 4, EIO};
  FailureLog failures;
  ConsoleReader reader(dos, failures, std::make_unique<char[]>(kConsoleBlockSize));
  char line[kLineBufferSize];
  std::size_t length = 0;
  EXPECT_FALSE(reader.read_console_line(line, length));
  // A failed read ends the input as a plain end does, and the reader does not read again, so the
  // failure is logged once.
  EXPECT_TRUE(reader.read_console_line(line, length));
  EXPECT_TRUE(reader.ends_in_last_line());
  EXPECT_EQ(std::string(line, length), "c");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures.line(0), "text: standard input: Input/output error");
}

}  // namespace
}  // namespace text
