#include "merge_format.h"

#include <gtest/gtest.h>

#include <string>

namespace mergeloom {
namespace {

// Where an append continues, from the size of the file and its last block as read.
struct AppendCase {
  const char* label;
  std::string file;
  std::uint64_t block_number;
  std::size_t used;
};

TEST(AppendPosition, ContinuesAtTheFirstEndMarkOfTheLastBlockElseAfterTheLastByte) {
  const std::string block(kBlockSize, 'x');
  const AppendCase cases[] = {
      {"empty", "", 0, 0},
      {"mark in the only block", "ab\x1a\x1a" + std::string(124, 'f'), 0, 2},
      {"mark in the second block", block + "cd\x1a" + std::string(125, 'f'), 1, 2},
      {"a mark in an earlier block counts not", "\x1a" + block.substr(1) + "ef", 1, 2},
      {"a whole last block without a mark", block + block, 2, 0},
      {"a short last block without a mark", block + "abc", 1, 3},
  };
  for (const AppendCase& c : cases) {
    const std::uint64_t last = c.file.empty() ? 0 : (c.file.size() - 1) / kBlockSize;
    const std::string tail = c.file.substr(static_cast<std::size_t>(last * kBlockSize));
    const BlockPosition at = append_position(
        c.file.size(), reinterpret_cast<const unsigned char*>(tail.data()), tail.size());
    EXPECT_EQ(at.block_number, c.block_number) << c.label;
    EXPECT_EQ(at.used, c.used) << c.label;
    if (c.block_number == last && !c.file.empty()) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(at.block.data()), tail.size()), tail)
          << c.label;
    }
  }
}

// The final block after the end mark holds what the buffer held there: the bytes of the block
// before it, never zeros after a first block.
TEST(MergeBlocks, TheFinalBlockKeepsTheBytesOfTheBlockBefore) {
  MergeBlocks blocks{BlockPosition{}};
  std::string out;
  const std::string first(125, 'a');
  blocks.put_field(first, out);  // 127 bytes: the buffer is not full
  EXPECT_EQ(out, "");
  blocks.put_field("bc", out);  // crosses into the second block
  blocks.put_record_end(out);
  blocks.finish(out);
  ASSERT_EQ(out.size(), 2 * kBlockSize);
  EXPECT_EQ(out.substr(0, kBlockSize), first + "\x12\nb");
  EXPECT_EQ(out.substr(kBlockSize, 6), "c\x12\n\x05\n\x1a");
  EXPECT_EQ(out.substr(kBlockSize + 6), std::string(first).substr(6) + "\x12\nb");
  EXPECT_EQ(blocks.first_offset(), 0u);
}

}  // namespace
}  // namespace mergeloom
