/*
 * Pins the version string, so changing the version means changing this test.
 */
#include <gtest/gtest.h>

#include "version.h"

TEST(Version, IsTwoPointZero) { EXPECT_STREQ(text::kVersion, "2.0"); }
