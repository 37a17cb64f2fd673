/*
 * Runs whole command lines through run_text against a FakeDos and compares the returned status
 * with the bytes that reached standard output and standard error. Besides the texts of --help and
 * --version, the tests inject faults on standard output, which must turn a good run into status 1
 * with a message on standard error.
 */
#include "host_options.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "driver.h"
#include "fake_dos.h"
#include "program.h"
#include "usage_screen.h"
#include "version.h"

namespace text {
namespace {

int run(FakeDos& dos, std::vector<const char*> words) {
  return run_text(dos, words);
}

// --help and --version: the usage screen and the host's options, or the release, on standard
// output.
TEST(HostOptions, AloneGoToStandardOutputWithStatusZero) {
  const std::string unix_usage = usage_text();
  FakeDos help;
  EXPECT_EQ(run(help, {"--help"}), 0);
  EXPECT_TRUE(help.standard_output.starts_with(unix_usage + "\nOptions of this host"));
  for (const char* option : {"--unix", "--utf8", "--codepage N", "--in-place", "--backup[=SUF]",
                             "--keep-date", "--force", "--follow-symlinks"}) {
    // The newline and two spaces before the name and the space after it match only an option's own
    // entry, so "with --unix:" in the help of --utf8 does not count as --unix being listed.
    EXPECT_NE(help.standard_output.find(std::string("\n  ") + option + " "), std::string::npos)
        << option;
  }
  std::size_t from = 0;
  for (std::size_t end; (end = help.standard_output.find('\n', from)) != std::string::npos;
       from = end + 1) {
    // The width is counted without the line end, so a line of exactly 80 characters passes.
    EXPECT_LE(end - from, 80u) << help.standard_output.substr(from, end - from);
  }
  EXPECT_EQ(help.standard_error, "");
  FakeDos version;
  EXPECT_EQ(run(version, {"--version"}), 0);
  EXPECT_EQ(version.standard_output,
            std::string("text 2.0\npart of dostools ") + kReleaseVersion +
                "\nCopyright (c) 2026 the mergeloom and text authors.\nMIT License: " +
                kLicencePath + "\n");
}

TEST(HostOptions, AFailedWriteFailsTheRun) {
  FakeDos dos;
  dos.write_fault = FakeDos::Fault{FakeDos::kOutputName, 10, ENOSPC};
  EXPECT_EQ(run(dos, {"--version"}), 1);
  EXPECT_EQ(dos.standard_error, "text: standard output: No space left on device\n");
}

// A close that fails may have lost the last bytes written: it fails the run as a write does.
TEST(HostOptions, AFailedCloseOfStandardOutputFailsTheRun) {
  FakeDos dos;
  dos.close_faults[FakeDos::kOutputName] = EIO;
  EXPECT_EQ(run(dos, {"--help"}), 1);
  EXPECT_TRUE(dos.standard_output_closed);
  EXPECT_EQ(dos.standard_error, "text: standard output: Input/output error\n");
}

TEST(HostOptions, TheUsageTextIsTheUsageScreenWithUnixLineEnds) {
  FakeDos dos;
  // A lone "-" makes the run fail with the DOS usage screen on standard error, which gives the
  // test the text to compare with once its CRs are gone.
  EXPECT_EQ(run(dos, {"-"}), 1);
  std::string screen = dos.standard_error;
  std::erase(screen, '\r');
  EXPECT_EQ(usage_text(), screen);
}

}  // namespace
}  // namespace text
