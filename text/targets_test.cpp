/*
 * Checks the sorting of names into console, devices and files, together with the path that is left
 * for a file.
 */
#include "targets.h"

#include <gtest/gtest.h>

#include <string_view>

namespace text {
namespace {

TEST(ClassifyName, KnowsTheDevicesInAnyForm) {
  struct Case {
    std::string_view name;
    Target target;
    std::string_view path;
  };
  // NUL.TXT and CONX show that a device name must match whole, and 1:nul that a digit is no drive.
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
