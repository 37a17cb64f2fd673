#include "byte_copy.h"

#include <gtest/gtest.h>

#include <string>

namespace mergeloom {
namespace {

// Every length up to past the longest short run, into a buffer whose other bytes stay.
TEST(CopyBytes, CopiesExactlyTheBytesAskedFor) {
  std::string source;
  for (int i = 0; i < 80; ++i) source += static_cast<char>('!' + i);
  for (std::size_t count = 0; count <= 70; ++count) {
    std::string target(80, '.');
    copy_bytes(reinterpret_cast<unsigned char*>(target.data()) + 3, source.data(), count);
    EXPECT_EQ(target, "..." + source.substr(0, count) + std::string(77 - count, '.')) << count;
  }
}

}  // namespace
}  // namespace mergeloom
