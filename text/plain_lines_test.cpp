#include "plain_lines.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace std::string_literals;

namespace text {
namespace {

struct RunCase {
  std::string bytes;
  std::size_t length;  // of the run
  std::size_t looked;  // where a later run may begin
};

// Names the case in test listings by its bytes: letters as they are, CR, LF and NUL by name,
// a run of one byte as the byte and its count.
void PrintTo(const RunCase& c, std::ostream* out) {
  if (c.bytes.empty()) *out << "nothing";
  for (std::size_t i = 0; i < c.bytes.size();) {
    std::size_t n = 1;
    while (i + n < c.bytes.size() && c.bytes[i + n] == c.bytes[i]) ++n;
    const char b = c.bytes[i];
    *out << (b == '\r' ? "CR" : b == '\n' ? "LF" : b == '\0' ? "NUL" : std::string(1, b));
    if (n > 1) *out << "x" << n;
    *out << (i + n < c.bytes.size() ? "_" : "");
    i += n;
  }
}

class FindPlainRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(FindPlainRun, StopsAtTheLastLineEndBeforeWhatBreaksTheRun) {
  const PlainRun run = find_plain_run(GetParam().bytes.data(), GetParam().bytes.size());
  EXPECT_EQ(run.length, GetParam().length);
  EXPECT_EQ(run.looked, GetParam().looked);
}

const std::string kLong(200, 'x');  // beyond one chunk of the scan

INSTANTIATE_TEST_SUITE_P(
    Cases, FindPlainRun,
    ::testing::Values(
        RunCase{"", 0, 0}, RunCase{"ab", 0, 2}, RunCase{"ab\r\n", 4, 4},
        RunCase{"ab\r\ncd", 4, 6},                       // a line not ended yet waits for its block
        RunCase{"ab\r\ncd\r", 4, 7},                     // so does a CR at the end
        RunCase{"\n", 0, 1}, RunCase{"\nab\r\n", 0, 5},  // an LF first: the block goes by lines
        RunCase{"ab\r\ncd\nef\r\n", 4, 7},               // an LF alone
        RunCase{"ab\r\nc\rd\r\n", 4, 7},                 // a CR alone
        RunCase{"ab\r\nc\r\r\n", 4, 7},                  // CR CR LF
        RunCase{"ab\r\nc\0d\r\n"s, 4, 7},                // a zero byte
        RunCase{"ab\r\ncd\r\n\0"s, 8, 9},                // a zero byte last
        RunCase{"\r\n\r\n\n", 4, 5}, RunCase{"\r\r\n", 0, 2},
        RunCase{kLong + "\r\n" + kLong + "\r\n", 2 * kLong.size() + 4, 2 * kLong.size() + 4},
        RunCase{kLong + "\r\n" + kLong + "\n", kLong.size() + 2, 2 * kLong.size() + 3},
        RunCase{kLong + "\r\n" + kLong + "\0"s, kLong.size() + 2, 2 * kLong.size() + 3}));

}  // namespace
}  // namespace text
