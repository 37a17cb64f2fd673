/*
 * Checks what TextWriter sends to files, the console and the printer, and when it sends it. A
 * table of texts goes through both put_byte and put_file_line, which must give the same bytes;
 * single tests cover the moment of passing on, failed writes and Unix text. Output is gathered in
 * the writer's buffer, so most results are compared only after streams.finish has passed on the
 * rest.
 */
#include "text_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "common_names.h"
#include "fake_dos.h"
#include "named_cases.h"
#include "streams.h"

namespace text {
namespace {

using Lines = std::vector<std::string>;

void put(TextWriter& stream, std::string_view text) {
  stream.put(text.data(), text.size());
}

struct WriteCase {
  const char* name;
  std::string stream;
  std::string text;
  std::string expected;
};

class Writing : public ::testing::TestWithParam<WriteCase> {
 protected:
  // An empty name and CON both end up on standard output. A file that was not created gives a
  // marker text, so the comparison fails with a readable message.
  std::string written(const FakeDos& dos) const {
    const std::string& name = GetParam().stream;
    if (name.empty() || name == "CON") return dos.standard_output;
    if (name == "PRN") return dos.printer_output;
    return dos.file(name).value_or("<none>");
  }
};

// Since each byte is a put of its own, last_was_cr_ has to carry over between calls: on disk the
// LF after b and CR goes out alone, while on a device it gets a second CR.
TEST_P(Writing, TranslatesLineEnds) {
  FakeDos dos;
  Streams streams(dos);
  TextWriter* out = streams.open_writer(GetParam().stream);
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
  TextWriter* out = streams.open_writer(GetParam().stream);
  ASSERT_NE(out, nullptr);
  const std::string& text = GetParam().text;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t lf = text.find('\n', from);
    const std::size_t to = lf == std::string::npos ? text.size() : lf + 1;
    // A disk line that fits takes the inline path, which sets last_was_cr_ from the byte before
    // the LF; device lines fall back to put.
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
  TextWriter* out = streams.open_writer("");
  put(*out, "one\ntwo\nthr");
  // Each of the two lines is three letters and a CR LF, thus 5 bytes per write. The unfinished thr
  // stays in the buffer until finish.
  EXPECT_EQ(dos.output_writes, (std::vector<std::size_t>{5, 5}));
  streams.finish(nullptr);
  EXPECT_EQ(dos.standard_output, "one\r\ntwo\r\nthr");
}

TEST(Writing, AFileIsPassedOnInWholeBlocks) {
  FakeDos dos;
  Streams streams(dos);
  TextWriter* out = streams.open_writer("out");
  const std::string block(kDiskBlockSize, 'z');
  // One byte short of a full block, so append only copies and the file stays empty. Of the next
  // two bytes the first fills the block and has it passed on, and the second waits for finish.
  out->put(block.data(), block.size() - 1);
  EXPECT_EQ(dos.file("out")->size(), 0u);
  put(*out, "zz");
  EXPECT_EQ(dos.file("out")->size(), kDiskBlockSize);
  streams.finish(nullptr);
  EXPECT_EQ(dos.file("out")->size(), kDiskBlockSize + 1);
}

TEST(Writing, AFailedWriteDropsTheRestAndIsReportedOnce) {
  // Both rounds take 3 of the 6 bytes. ENOSPC sets the error flag; 0 stands for a write cut short
  // without an error, which sets the end flag. Either flag makes accepts_output refuse the later
  // puts, even after the fault is cleared.
  for (int error : {ENOSPC, 0}) {
    FakeDos dos;
    dos.write_fault = FakeDos::Fault{"out", 3, error};
    dos.terminal[kStandardError] = true;
    Streams streams(dos);
    TextWriter* err = streams.open_writer("", Access::append, kStandardError);
    TextWriter* out = streams.open_writer("out");
    put(*out, "abcdef");
    out->flush();
    EXPECT_EQ(error ? out->has_error() : out->at_end(), true);
    dos.write_fault.reset();
    put(*out, "more\n");
    out->put_byte(kEndOfFileMark);
    EXPECT_TRUE(streams.finish(err));
    EXPECT_EQ(*dos.file("out"), "abc");
    EXPECT_EQ(dos.standard_error, error ? "text: out: No space left on device\r\n"
                                        : "text: out: the write was cut short\r\n");
  }
}

// Unix text: no translation anywhere, the bytes above 127 as UTF-8 when asked, and a plain run's
// CR LF pairs as LF.
TEST(Writing, UnixTextGoesOutAsItIs) {
  struct Case {
    const char* stream;
    const CodePage* encoding;
    std::string plain;  // a plain run
    std::string text;   // put
    std::string expected;
  };
  const Case cases[] = {
      {"out", nullptr, "a\r\nb\r\n", "c\rd\n\x82", "a\nb\nc\rd\n\x82"},
      {"", nullptr, "a\r\n", "b\n", "a\nb\n"},
      {"out", find_code_page(437), "\x82\r\n", "\xb0x\x9a\n", "\xc3\xa9\n\xe2\x96\x91x\xc3\x9c\n"},
  };
  for (const Case& c : cases) {
    FakeDos dos;
    Streams streams(dos);
    TextWriter* out = streams.open_writer(c.stream);
    out->write_unix_text(c.encoding);
    // With unix_text_ set, the run is not copied whole: each line is put without its CR LF and a
    // single LF follows, so a CR LF b CR LF becomes a LF b LF. A lone CR given to put stays, as in
    // c CR d. With code page 437 the byte 0x82 grows to two bytes and 0xb0 to three, while ASCII
    // bytes pass unchanged.
    out->put_plain_run(c.plain.data(), c.plain.size());
    put(*out, c.text);
    streams.finish(nullptr);
    EXPECT_EQ(std::string(c.stream) == "out" ? dos.files["out"] : dos.standard_output, c.expected);
  }
}

}  // namespace
}  // namespace text
