/*
 * Runs Streams against FakeDos and checks opening, the limit of the stream table, appending and
 * the end of the run. A test first sets the fake's files and faults, then opens streams by name.
 * What was written is compared after finish, because the streams flush there at the latest.
 */
#include "streams.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "fake_dos.h"
#include "named_cases.h"

namespace text {
namespace {

using Lines = std::vector<std::string>;

void put(TextWriter& stream, std::string_view text) {
  stream.put(text.data(), text.size());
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
  // The key is the name FakeDos::name_of gives for the handle, so the standard output needs
  // kOutputName and not the empty name it is opened under.
  dos.close_faults[GetParam().failing] = EIO;
  Streams streams(dos);
  TextWriter* err = streams.open_writer("", Access::append, kStandardError);
  put(*streams.open_writer(GetParam().output), "abc\n");
  EXPECT_TRUE(streams.finish(err));
  EXPECT_EQ(dos.standard_error, GetParam().report + "\r\n");
  EXPECT_TRUE(dos.standard_output_closed);
  // The fake does not count the standard handles, so 0 means that the file or printer handle was
  // released although its close failed.
  EXPECT_EQ(dos.open_handles, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, Closing,
    ::testing::Values(
        CloseCase{"File", "out", "out", "text: out: Input/output error"},
        CloseCase{"Printer", "PRN", "PRN", "text: PRN: Input/output error"},
        CloseCase{"StandardOutput", "", FakeDos::kOutputName,
                  "text: standard output: Input/output error"},
        // the DOS standard output is closed and checked though a file took the stream's lines
        CloseCase{"StandardOutputBesideAFile", "out", FakeDos::kOutputName,
                  "text: standard output: Input/output error"}),
    case_name<CloseCase>);

TEST(Closing, AReadingStreamIsLeftOpenAndAGoodCloseReportsNothing) {
  FakeDos dos;
  dos.files["in"] = "x";
  // If finish closed the reader, this fault would turn its result to true and put a report on
  // standard error.
  dos.close_faults["in"] = EIO;
  Streams streams(dos);
  TextWriter* err = streams.open_writer("", Access::append, kStandardError);
  streams.open_reader("in");
  put(*streams.open_writer("out"), "abc\n");
  EXPECT_FALSE(streams.finish(err));
  EXPECT_EQ(dos.standard_error, "");
  EXPECT_EQ(dos.open_handles, 1);
}

TEST(Streams, OpensAtMostSixteen) {
  FakeDos dos;
  Streams streams(dos);
  for (std::size_t i = 0; i < kMaxOpenStreams; ++i) {
    EXPECT_NE(streams.open_writer("NUL"), nullptr);
  }
  EXPECT_EQ(streams.open_writer("NUL"), nullptr);
}

TEST(Streams, FailsWithoutTheFileTheDeviceOrMemory) {
  FakeDos dos;
  dos.devices_missing = true;
  Streams streams(dos);
  EXPECT_EQ(streams.open_reader("missing"), nullptr);
  EXPECT_EQ(streams.open_writer("AUX"), nullptr);
  EXPECT_EQ(streams.open_writer("PRN"), nullptr);
  // Reservations are numbered from 0, so the count made so far is the number of the next one.
  dos.failing_reservation = dos.reservations;
  EXPECT_EQ(streams.open_writer("new"), nullptr);
  EXPECT_EQ(dos.open_handles, 0);
}

TEST(Streams, AppendingWritesAfterTheLastByte) {
  FakeDos dos;
  // Opening LOG finds log, and the 0x1A byte must survive: the new line goes after it, not over
  // it.
  dos.files["log"] = "old\x1a";
  Streams streams(dos);
  put(*streams.open_writer("LOG", Access::append), "new\n");
  streams.finish(nullptr);
  EXPECT_EQ(dos.files["log"], "old\x1anew\r\n");
}

}  // namespace
}  // namespace text
