/*
 * Checks the escaping against a table of names, from plain text to terminal sequences.
 */
#include "shown_name.h"

#include <gtest/gtest.h>

#include <string>

namespace dostools {
namespace {

TEST(ShownName, WritesControlBytesInOctalAndNothingElseChanges) {
  struct Case {
    std::string name;
    std::string shown;
  };
  // The row that begins with a NUL gives its length, 4, as a string made from the bare literal
  // would be empty.
  const Case cases[] = {
      {"L.TXT", "L.TXT"},
      {"dir/with space/a\\b \"q\" 'x'", "dir/with space/a\\b \"q\" 'x'"},
      {"caf\xc3\xa9\xff\x80", "caf\xc3\xa9\xff\x80"},
      {"a\nb", "a\\012b"},
      {"dir\x1b]2;PWNED\x1b\\x", "dir\\033]2;PWNED\\033\\x"},
      {std::string("\0\x1f\x7f\x20", 4), "\\000\\037\\177 "},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(shown_name(c.name), c.shown) << c.shown;
}

}  // namespace
}  // namespace dostools
