#include "output_names.h"

#include <gtest/gtest.h>

#include <string>

namespace dostools {
namespace {

constexpr TemporaryNames kOld{"text", ".text-in-place-", ".tmp"};
constexpr TemporaryNames kNew{"mergeloom", "", ""};
constexpr std::uint64_t kRandom = 0x0123456789abcdefULL;

TEST(TemporaryName, AShortNameStandsWhole) {
  EXPECT_EQ(temporary_name(kNew, "G.WP", kRandom), ".G.WP.mergeloom-0123456789abcdef");
  EXPECT_EQ(temporary_name(kOld, "a.txt", kRandom), ".a.txt.text-0123456789abcdef");
}

// The lengths around the cut, for both programs' marks: every name fits and is known again,
// and a name that had to be cut ends in the digest of the whole.
TEST(TemporaryName, NeverPassesTheNameLimit) {
  for (const TemporaryNames& scheme : {kNew, kOld}) {
    for (const std::size_t length : {224u, 225u, 227u, 228u, 232u, 233u, 240u, 251u, 255u}) {
      const std::string output(length, 'n');
      const std::string name = temporary_name(scheme, output, kRandom);
      EXPECT_LE(name.size(), kNameLimit) << scheme.program << " " << length;
      EXPECT_TRUE(is_temporary_name(scheme, name)) << scheme.program << " " << length;
    }
  }
  const std::string a = std::string(250, 'x') + "A.WP";
  const std::string b = std::string(250, 'x') + "B.WP";
  EXPECT_NE(temporary_name(kNew, a, kRandom), temporary_name(kNew, b, kRandom))
      << "two long names that differ only at their end still differ";
  EXPECT_EQ(temporary_name(kNew, a, kRandom).size(), kNameLimit);
}

TEST(TemporaryName, ACutNeverSplitsAUtf8Character) {
  std::string output;
  while (output.size() < 300) output += "\xc3\xa9";  // é
  const std::string stem = temporary_stem(kNew, output);
  const std::size_t mark = stem.rfind(kDigestMark);
  ASSERT_NE(mark, std::string::npos);
  EXPECT_EQ(mark % 2, 0u) << "the cut falls between two characters";
}

struct NameCase {
  const char* name;
  bool text;       // known as text's
  bool mergeloom;  // known as mergeloom's
};

TEST(TemporaryName, EachProgramKnowsOnlyItsOwnNames) {
  const NameCase cases[] = {
      {".a.txt.text-0123456789abcdef", true, false},
      {".G.WP.mergeloom-0123456789abcdef", false, true},
      {".text-in-place-0123456789abcdef.tmp", true, false},  // text's earlier names
      {".notes.mergeloom-0123456789ABCDEF", false, false},   // capital digits
      {".notes.mergeloom-0123456789abcde", false, false},    // fifteen digits
      {".notes.mergeloom-0123456789abcdef0", false, false},  // seventeen
      {"..mergeloom-0123456789abcdef", false, false},        // no name before the mark
      {"notes.mergeloom-0123456789abcdef", false, false},    // not hidden
      {".notes-mergeloom-0123456789abcdef", false, false},   // no dot before the program
      {".text-in-place-0123456789abcdef", false, false},     // the old name without its end
      {".a.txt.text-0123456789abcdef.tmp", false, false},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(is_temporary_name(kOld, c.name), c.text) << c.name;
    EXPECT_EQ(is_temporary_name(kNew, c.name), c.mergeloom) << c.name;
  }
}

}  // namespace
}  // namespace dostools
