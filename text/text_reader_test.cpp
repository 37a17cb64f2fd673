/*
 * Checks how TextReader cuts its input into lines, running it on a FakeDos whose fields supply the
 * input and shape the reads. A table of byte strings is read from a disk file at eight read sizes,
 * once untouched and once with each line overwritten in place. Single tests then cover a failed
 * read, the devices and the standard-input form.
 */
#include "text_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "fake_dos.h"
#include "named_cases.h"
#include "streams.h"

namespace text {
namespace {

using Lines = std::vector<std::string>;

// Each line is copied before the next call, because a refill moves the unread rest to the front of
// the buffer, over text handed out earlier. Copying by size keeps a zero byte inside a line.
Lines file_lines(FakeDos& dos, std::string_view name) {
  Streams streams(dos);
  TextReader* in = streams.open_reader(name);
  EXPECT_NE(in, nullptr);
  Lines lines;
  std::size_t size = 0;
  while (const char* text = in->read_file_line(size)) lines.emplace_back(text, size);
  return lines;
}

struct ReadCase {
  const char* name;
  std::string bytes;
  Lines lines;
};

// Every case is read with reads of every size from 1 byte up, so that a CR, an LF and the
// 511th character each fall on a block boundary somewhere.
class ReadFileLine : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadFileLine, GivesTheLinesAtAnyBlockSize) {
  // The sizes sit close around the 511-character limit. In LineOf510 a read of 511 stops right on
  // the CR, so read_file_line_slowly has to refill before it can tell whether that CR ends the
  // line.
  for (std::size_t block : {1, 2, 3, 7, 511, 512, 513, 100000}) {
    FakeDos dos;
    dos.files["IN.TXT"] = GetParam().bytes;
    dos.max_read = block;
    EXPECT_EQ(file_lines(dos, "in.txt"), GetParam().lines) << "reads of " << block;
  }
}

// A line is handed out where it lies; what the caller does to it there leaves the rest alone.
TEST_P(ReadFileLine, ALineAlteredInPlaceLeavesTheNextOnesWhole) {
  for (std::size_t block : {1, 2, 3, 7, 511, 512, 513, 100000}) {
    FakeDos dos;
    dos.files["in"] = GetParam().bytes;
    dos.max_read = block;
    Streams streams(dos);
    TextReader* in = streams.open_reader("in");
    std::size_t size = 0;
    Lines lines;
    while (char* text = in->read_file_line(size)) {
      lines.emplace_back(text, size);
      // Only size bytes belong to the caller: a CR LF has shrunk to one LF by then, and the
      // reading position already lies past both.
      std::memset(text, '#', size);
    }
    EXPECT_EQ(lines, GetParam().lines) << "reads of " << block;
  }
}

const std::string k511(511, 'x');
const std::string k600(600, 'y');

// In LineOf511 the CR LF falls after the limit and becomes a line of its own; in LineOf510 the CR
// is the 511th character and merges with its LF. In CrAs511thCharacter another CR follows instead,
// so the first one stays as text.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ReadFileLine,
    ::testing::Values(
        ReadCase{"Empty", "", {}}, ReadCase{"LastLineWithoutLineEnd", "ab\r\ncd", {"ab\n", "cd"}},
        ReadCase{"LineFeedsAlone", "a\nb\n", {"a\n", "b\n"}},
        ReadCase{"CrBeforeCrLf", "a\r\r\n", {"a\r\n"}}, ReadCase{"CrsAlone", "a\rb\r", {"a\rb\r"}},
        ReadCase{"MarkInTheMiddle",
                 "a\r\n\x1a"
                 "b\r\n",
                 {"a\n"}},
        ReadCase{"MarkAfterText", "ab\x1a", {"ab"}},
        ReadCase{"CrBeforeTheMark", "a\r\x1a", {"a\r"}},
        ReadCase{"ZeroInALine", std::string("a\0b\n", 4), {std::string("a\0b\n", 4)}},
        ReadCase{"HighBytes", "\x80\xff\xfe\n", {"\x80\xff\xfe\n"}},
        ReadCase{"LineOf511", k511 + "\r\n", {k511, "\n"}},
        ReadCase{"LineOf510", k511.substr(1) + "\r\n", {k511.substr(1) + "\n"}},
        ReadCase{"LineOf600", k600 + "\r\n", {k600.substr(0, 511), k600.substr(511) + "\n"}},
        ReadCase{"CrAs511thCharacter", k511.substr(1) + "\r\rz", {k511.substr(1) + "\r", "\rz"}},
        ReadCase{"CrAs511thCharacterLast", k511.substr(1) + "\r", {k511.substr(1) + "\r"}}),
    case_name<ReadCase>);

TEST(ReadFileLine, StopsAtAFailedReadAndReportsIt) {
  FakeDos dos;
  dos.files["in"] = "ab\ncd\nef\n";
  dos.read_fault = FakeDos::Fault{"in", 4, EIO};
  Streams streams(dos);
  TextReader* in = streams.open_reader("in");
  std::size_t size = 0;
  ASSERT_NE(in->read_file_line(size), nullptr);
  EXPECT_EQ(size, 3u);
  ASSERT_NE(in->read_file_line(size), nullptr);
  EXPECT_EQ(size, 1u);  // "c", then the failure ends the input
  EXPECT_EQ(in->read_file_line(size), nullptr);
  EXPECT_TRUE(in->has_error());
  // Even with the fault gone, refill returns at once because stopped() sees the error flag, so
  // nothing more is read or logged.
  dos.read_fault.reset();
  EXPECT_EQ(in->read_file_line(size), nullptr) << "the error flag stays set";
  ASSERT_EQ(streams.failures().size(), 1u);
  EXPECT_EQ(streams.failures().line(0), "text: in: Input/output error");
}

TEST(ReadFileLine, DevicesWithoutInputAreEmpty) {
  for (const char* name : {"NUL", "prn", "LPT1:", "c:nul"}) {
    FakeDos dos;
    EXPECT_EQ(file_lines(dos, name), Lines{}) << name;
  }
}

TEST(ReadFileLine, TheConsoleGivesOneLinePerCrAndEchoes) {
  FakeDos dos;
  // The LF after c does not end the device read, so c and d arrive in one refill and
  // line_in_buffer parts them. The mark discards xy, which is echoed all the same, and zz is never
  // reached.
  dos.standard_input = "ab\rc\nd\rxy\x1azz";
  EXPECT_EQ(file_lines(dos, "CON"), (Lines{"ab\n", "c\n", "d\n"}));
  EXPECT_EQ(dos.echoed, "ab\r\nc\nd\r\nxy");
}

TEST(ReadFileLine, TheAuxiliaryPortSendsLfForCr) {
  FakeDos dos;
  dos.auxiliary_input = "hi\rthere";
  EXPECT_EQ(file_lines(dos, "AUX"), (Lines{"hi\n", "there"}));
  EXPECT_EQ(dos.auxiliary_output, "\n");
  EXPECT_EQ(dos.echoed, "");
}

TEST(ReadStandardInputLine, DropsTheLfAndKeepsTheLastUnfinishedLine) {
  FakeDos dos;
  dos.files["in"] = "a\r\n\r\n" + k600 + "\nxy";
  Streams streams(dos);
  TextReader* in = streams.open_reader("in");
  char line[kLineBufferSize];
  Lines lines;
  while (auto n = in->read_standard_input_line(line)) lines.emplace_back(line, *n);
  // The empty line returns a count of 0 and the loop goes on, since only nullopt ends it. The 600
  // characters come as 511 and 89.
  EXPECT_EQ(lines, (Lines{"a", "", k600.substr(0, 511), k600.substr(511), "xy"}));
}

}  // namespace
}  // namespace text
