/*
 * Checks the wording of batch messages against exact expected strings. Two tables drive the
 * parameterized tests, one for shown_text and one for error_text with a DosError, and single tests
 * cover the overload for host calls and holds_lf_alone. Each table row carries a short label that
 * serves both as its printed form and, with other characters replaced, as its test name.
 */
#include "batch_failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace mergeloom {
namespace {

struct ShownTextCase {
  const char* what;
  std::string bytes;
  int code_page;
  std::string shown;
};
// GoogleTest finds this by its name and the argument's type and prints the label for a failing
// case. Without it the struct would be printed as raw bytes.
void PrintTo(const ShownTextCase& c, std::ostream* os) {
  *os << c.what;
}

class ShownText : public testing::TestWithParam<ShownTextCase> {};

TEST_P(ShownText, IsThePagesCharactersWithControlBytesInOctalCutAfter60Bytes) {
  const ShownTextCase& c = GetParam();
  EXPECT_EQ(shown_text(c.bytes, *find_code_page(c.code_page)), c.shown);
}

// The last three rows fix the limit: 60 bytes stay whole, the 61st brings the dots, and the cut is
// made before escaping, so 59 letters and two line feeds show one \012 and then the dots.
INSTANTIATE_TEST_SUITE_P(
    Texts, ShownText,
    testing::Values(
        ShownTextCase{"ascii", "NAME", 437, "NAME"},
        ShownTextCase{"code page 850", "\x84\xe1\x90\xd0\xcd", 850,
                      "\u00e4\u00df\u00c9\u00f0\u2550"},
        ShownTextCase{"the same bytes in 437", "\xd0", 437, "\u2568"},
        ShownTextCase{"control bytes", "A\nB\rC\x1b[2J\x7f", 437, "A\\012B\\015C\\033[2J\\177"},
        ShownTextCase{"60 bytes whole", std::string(60, 'x'), 437, std::string(60, 'x')},
        ShownTextCase{"61 bytes cut", std::string(60, 'x') + "\x84", 850,
                      std::string(60, 'x') + "..."},
        ShownTextCase{"cut before a control byte is escaped", std::string(59, 'x') + "\n\n", 437,
                      std::string(59, 'x') + "\\012..."}),
    [](const auto& info) {
      std::string name;
      // Test names may hold just letters, digits and underscores, so "code page 850" becomes
      // code_page_850. Two labels that differ only in other characters would clash.
      for (const char c : std::string(info.param.what)) name += std::isalnum(c) ? c : '_';
      return name;
    });

struct ErrorTextCase {
  const char* what;
  // The DOS number and the host's errno; a row that gives the number alone stands for a step that
  // failed without the host.
  DosError error;
  std::string detail;
  std::string text;
};
void PrintTo(const ErrorTextCase& c, std::ostream* os) {
  *os << c.what;
}

class ErrorText : public testing::TestWithParam<ErrorTextCase> {};

TEST_P(ErrorText, GivesTheHostsCauseAndTheDosNumberWhereOneNamesIt) {
  const ErrorTextCase& c = GetParam();
  EXPECT_EQ(error_text(c.error, c.detail), c.text);
}

// The expected causes are the C library's own texts for each errno. EFBIG and ENOSPC share one DOS
// number but keep their different causes, which is what the host's wording adds.
INSTANTIATE_TEST_SUITE_P(
    Failures, ErrorText,
    testing::Values(
        ErrorTextCase{
            "a refused write", {kDiskWriteProtect, EACCES}, "", "Permission denied (error 70)"},
        ErrorTextCase{"the file size limit", {kDiskFull, EFBIG}, "", "File too large (error 61)"},
        ErrorTextCase{"a full disk", {kDiskFull, ENOSPC}, "", "No space left on device (error 61)"},
        ErrorTextCase{
            "a missing file", {kFileNotFound, ENOENT}, "", "No such file or directory (error 53)"},
        ErrorTextCase{"a name too long has no DOS number",
                      {kDiskMediaError, ENAMETOOLONG},
                      "",
                      "File name too long"},
        ErrorTextCase{"a loop of links has none",
                      {kDiskMediaError, ELOOP},
                      "",
                      "Too many levels of symbolic links"},
        ErrorTextCase{"the host's cause with a detail",
                      {kDiskNotReady, ENOENT},
                      "its directory",
                      "No such file or directory (error 71): its directory"},
        ErrorTextCase{"a step without the host",
                      {kInputPastEnd},
                      "the name \"X\"",
                      "Input past end (error 62): the name \"X\""}),
    [](const auto& info) {
      std::string name;
      for (const char c : std::string(info.param.what)) name += std::isalnum(c) ? c : '_';
      return name;
    });

// The call matters as well as the errno: EACCES is 70 when creating a file and 72 when opening an
// existing one.
TEST(ErrorText, OfAHostCallNumbersTheErrorForTheCall) {
  EXPECT_EQ(error_text(HostCall::kCreate, EACCES), "Permission denied (error 70)");
  EXPECT_EQ(error_text(HostCall::kOpenExisting, EACCES), "Permission denied (error 72)");
  EXPECT_EQ(error_text(HostCall::kCreate, EMFILE), "Too many open files (error 67)");
}

// A single CR is enough for false, even when another line ends in LF alone, and so is a text with
// no LF, the empty one included.
TEST(HoldsLfAlone, IsAnLfWithNoCrAnywhere) {
  EXPECT_TRUE(holds_lf_alone("NAME\n10\n"));
  EXPECT_FALSE(holds_lf_alone("NAME\r\n10\r\n"));
  EXPECT_FALSE(holds_lf_alone("NAME\r\n10\n")) << "a CR anywhere: not a text-mode transfer";
  EXPECT_FALSE(holds_lf_alone("NAME"));
  EXPECT_FALSE(holds_lf_alone(""));
}

}  // namespace
}  // namespace mergeloom
