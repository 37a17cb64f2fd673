#include "streams.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "fake_dos.h"

namespace text {
namespace {

using Lines = std::vector<std::string>;

// A case is named, and shown in test listings, by its name.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}
template <class Case>
requires requires(const Case& c) {
  c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

void put(TextStream& stream, std::string_view text) {
  stream.put(text.data(), text.size());
}

Lines file_lines(FakeDos& dos, std::string_view name) {
  Streams streams(dos);
  TextStream* in = streams.open(name, Access::read);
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
    TextStream* in = streams.open("in", Access::read);
    std::size_t size = 0;
    Lines lines;
    while (char* text = in->read_file_line(size)) {
      lines.emplace_back(text, size);
      std::memset(text, '#', size);
    }
    EXPECT_EQ(lines, GetParam().lines) << "reads of " << block;
  }
}

const std::string k511(511, 'x');
const std::string k600(600, 'y');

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
  TextStream* in = streams.open("in", Access::read);
  std::size_t size = 0;
  ASSERT_NE(in->read_file_line(size), nullptr);
  EXPECT_EQ(size, 3u);
  ASSERT_NE(in->read_file_line(size), nullptr);
  EXPECT_EQ(size, 1u);  // "c", then the failure ends the input
  EXPECT_EQ(in->read_file_line(size), nullptr);
  EXPECT_TRUE(in->has_error());
  dos.read_fault.reset();
  EXPECT_EQ(in->read_file_line(size), nullptr) << "the error flag stays set";
  ASSERT_EQ(streams.failures().size(), 1u);
  EXPECT_EQ(streams.failures().line(0), "Cannot read in: Input/output error.");
}

TEST(ReadFileLine, DevicesWithoutInputAreEmpty) {
  for (const char* name : {"NUL", "prn", "LPT1:", "c:nul"}) {
    FakeDos dos;
    EXPECT_EQ(file_lines(dos, name), Lines{}) << name;
  }
}

TEST(ReadFileLine, TheConsoleGivesOneLinePerCrAndEchoes) {
  FakeDos dos;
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
  TextStream* in = streams.open("in", Access::read);
  char line[kLineBufferSize];
  Lines lines;
  while (auto n = in->read_standard_input_line(line)) lines.emplace_back(line, *n);
  EXPECT_EQ(lines, (Lines{"a", "", k600.substr(0, 511), k600.substr(511), "xy"}));
}

struct WriteCase {
  const char* name;
  std::string stream;
  std::string text;
  std::string expected;
};

class Writing : public ::testing::TestWithParam<WriteCase> {
 protected:
  std::string written(const FakeDos& dos) const {
    const std::string& name = GetParam().stream;
    if (name.empty() || name == "CON") return dos.standard_output;
    if (name == "PRN") return dos.printer_output;
    return dos.file(name).value_or("<none>");
  }
};

TEST_P(Writing, TranslatesLineEnds) {
  FakeDos dos;
  Streams streams(dos);
  TextStream* out = streams.open(GetParam().stream, Access::write);
  ASSERT_NE(out, nullptr);
  // One byte at a time, so that a CR and its LF come in separate writes.
  for (char c : GetParam().text) out->put_byte(c);
  streams.finish(nullptr);
  EXPECT_EQ(written(dos), GetParam().expected);
}

// As file mode writes: each line up to its LF at once.
TEST_P(Writing, TranslatesFileLinesAlike) {
  FakeDos dos;
  Streams streams(dos);
  TextStream* out = streams.open(GetParam().stream, Access::write);
  ASSERT_NE(out, nullptr);
  const std::string& text = GetParam().text;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t lf = text.find('\n', from);
    const std::size_t to = lf == std::string::npos ? text.size() : lf + 1;
    out->put_file_line(text.data() + from, to - from);
    from = to;
  }
  streams.finish(nullptr);
  EXPECT_EQ(written(dos), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Translations, Writing,
    ::testing::Values(WriteCase{"DiskFile", "out", "a\nb\r\nc\rd\x1a\n", "a\r\nb\r\nc\rd\x1a\r\n"},
                      WriteCase{"DiskFileZeroAndHighByte", "out", std::string("\0\n\xff", 3),
                                std::string("\0\r\n\xff", 4)},
                      WriteCase{"Console", "", "a\nb\r\n", "a\r\nb\r\r\n"},
                      WriteCase{"ConDevice", "CON", "a\r\n", "a\r\r\n"},
                      WriteCase{"Printer", "PRN", "x\n", "x\r\n"}),
    case_name<WriteCase>);

TEST(Writing, TheConsoleOnATerminalPassesOnAtEveryLf) {
  FakeDos dos;
  dos.terminal[kStandardOutput] = true;
  Streams streams(dos);
  TextStream* out = streams.open("", Access::write);
  put(*out, "one\ntwo\nthr");
  EXPECT_EQ(dos.output_writes, (std::vector<std::size_t>{5, 5}));
  streams.finish(nullptr);
  EXPECT_EQ(dos.standard_output, "one\r\ntwo\r\nthr");
}

TEST(Writing, AFileIsPassedOnInWholeBlocks) {
  FakeDos dos;
  Streams streams(dos);
  TextStream* out = streams.open("out", Access::write);
  const std::string block(kDiskBlockSize, 'z');
  out->put(block.data(), block.size() - 1);
  EXPECT_EQ(dos.file("out")->size(), 0u);
  put(*out, "zz");
  EXPECT_EQ(dos.file("out")->size(), kDiskBlockSize);
  streams.finish(nullptr);
  EXPECT_EQ(dos.file("out")->size(), kDiskBlockSize + 1);
}

TEST(Writing, AFailedWriteDropsTheRestAndIsReportedOnce) {
  for (int error : {ENOSPC, 0}) {
    FakeDos dos;
    dos.write_fault = FakeDos::Fault{"out", 3, error};
    dos.terminal[kStandardError] = true;
    Streams streams(dos);
    TextStream* err = streams.open("", Access::append, kStandardError);
    TextStream* out = streams.open("out", Access::write);
    put(*out, "abcdef");
    out->flush();
    EXPECT_EQ(error ? out->has_error() : out->at_end(), true);
    dos.write_fault.reset();
    put(*out, "more\n");
    out->put_byte(kEndOfFileMark);
    EXPECT_TRUE(streams.finish(err));
    EXPECT_EQ(*dos.file("out"), "abc");
    EXPECT_EQ(dos.standard_error, error ? "Cannot write out: No space left on device.\r\n"
                                        : "Cannot write out: the write was cut short.\r\n");
  }
}

struct CloseCase {
  const char* name;
  std::string output;   // the name the output is opened under
  std::string failing;  // the name whose close fails
  std::string report;
};

class Closing : public ::testing::TestWithParam<CloseCase> {};

// A close that fails after the last write may have lost the last bytes: it is a failed write.
TEST_P(Closing, AFailedCloseIsReportedAsAFailedWrite) {
  FakeDos dos;
  dos.close_faults[GetParam().failing] = EIO;
  Streams streams(dos);
  TextStream* err = streams.open("", Access::append, kStandardError);
  put(*streams.open(GetParam().output, Access::write), "abc\n");
  EXPECT_TRUE(streams.finish(err));
  EXPECT_EQ(dos.standard_error, GetParam().report + "\r\n");
  EXPECT_TRUE(dos.standard_output_closed);
  EXPECT_EQ(dos.open_handles, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, Closing,
    ::testing::Values(
        CloseCase{"File", "out", "out", "Cannot write out: Input/output error."},
        CloseCase{"Printer", "PRN", "PRN", "Cannot write PRN: Input/output error."},
        CloseCase{"StandardOutput", "", FakeDos::kOutputName,
                  "Cannot write standard output: Input/output error."},
        // the DOS standard output is closed and checked though a file took the stream's lines
        CloseCase{"StandardOutputBesideAFile", "out", FakeDos::kOutputName,
                  "Cannot write standard output: Input/output error."}),
    case_name<CloseCase>);

TEST(Closing, AReadingStreamIsLeftOpenAndAGoodCloseReportsNothing) {
  FakeDos dos;
  dos.files["in"] = "x";
  dos.close_faults["in"] = EIO;
  Streams streams(dos);
  TextStream* err = streams.open("", Access::append, kStandardError);
  streams.open("in", Access::read);
  put(*streams.open("out", Access::write), "abc\n");
  EXPECT_FALSE(streams.finish(err));
  EXPECT_EQ(dos.standard_error, "");
  EXPECT_EQ(dos.open_handles, 1);
}

TEST(Streams, OpensAtMostSixteen) {
  FakeDos dos;
  Streams streams(dos);
  for (std::size_t i = 0; i < kMaxOpenStreams; ++i) {
    EXPECT_NE(streams.open("NUL", Access::write), nullptr);
  }
  EXPECT_EQ(streams.open("NUL", Access::write), nullptr);
}

TEST(Streams, FailsWithoutTheFileTheDeviceOrMemory) {
  FakeDos dos;
  dos.devices_missing = true;
  Streams streams(dos);
  EXPECT_EQ(streams.open("missing", Access::read), nullptr);
  EXPECT_EQ(streams.open("AUX", Access::write), nullptr);
  EXPECT_EQ(streams.open("PRN", Access::write), nullptr);
  dos.failing_reservation = dos.reservations;
  EXPECT_EQ(streams.open("new", Access::write), nullptr);
  EXPECT_EQ(dos.open_handles, 0);
}

TEST(Streams, AppendingWritesAfterTheLastByte) {
  FakeDos dos;
  dos.files["log"] = "old\x1a";
  Streams streams(dos);
  put(*streams.open("LOG", Access::append), "new\n");
  streams.finish(nullptr);
  EXPECT_EQ(dos.files["log"], "old\x1anew\r\n");
}

TEST(ClassifyName, KnowsTheDevicesInAnyForm) {
  struct Case {
    std::string_view name;
    Target target;
    std::string_view path;
  };
  const Case cases[] = {
      {"", Target::console, ""},
      {"con", Target::con, ""},
      {"a:CON:", Target::con, ""},
      {"Aux", Target::auxiliary, ""},
      {"COM1:", Target::auxiliary, ""},
      {"lpt1", Target::printer, ""},
      {"b:prn", Target::printer, ""},
      {"NUL:", Target::nul, ""},
      {"NUL.TXT", Target::file, "NUL.TXT"},
      {"C:FOO.TXT", Target::file, "FOO.TXT"},
      {"CONX", Target::file, "CONX"},
      {"1:nul", Target::file, "1:nul"},
  };
  for (const Case& c : cases) {
    const NameTarget got = classify_name(c.name);
    EXPECT_EQ(got.target, c.target) << c.name;
    EXPECT_EQ(got.path, c.path) << c.name;
  }
}

}  // namespace
}  // namespace text
