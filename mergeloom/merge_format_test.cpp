#include "merge_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// With marks to the end, the final block is the same up to its end mark and holds nothing but
// marks after it, wherever the mark falls: in the middle of a block with stale bytes behind it,
// at the last position of a block, at the first of a new one.
TEST(MergeBlocks, WithMarksToTheEndTheFileEndsWithNothingButMarks) {
  constexpr char kMark = static_cast<char>(kEndOfFileMark);
  BlockPosition stale;
  for (std::size_t i = 0; i < kBlockSize; ++i) {
    stale.block[i] = static_cast<unsigned char>('a' + i % 26);
  }
  for (const std::size_t used : {std::size_t{0}, std::size_t{17}}) {
    for (const std::size_t bytes : {0u, 1u, 40u, 108u, 109u, 125u, 126u, 127u, 300u}) {
      BlockPosition start = stale;
      start.used = used;
      MergeBlocks plain{start};
      MergeBlocks clean{start, FinalBlock::kMarksToTheEnd};
      std::string plain_out;
      std::string clean_out;
      const std::string value(bytes, 'v');
      plain.put_field(value, plain_out);
      clean.put_field(value, clean_out);
      plain.finish(plain_out);
      clean.finish(clean_out);
      // The block in hand comes first, with its `used` bytes; then the field line, then the mark.
      const std::size_t mark = used + bytes + 2;
      ASSERT_EQ(clean_out.size(), plain_out.size()) << bytes << " from " << used;
      ASSERT_EQ(clean_out.size(), (mark / kBlockSize + 1) * kBlockSize)
          << bytes << " from " << used;
      EXPECT_EQ(clean_out.substr(0, mark + 1), plain_out.substr(0, mark + 1))
          << bytes << " from " << used;
      EXPECT_EQ(clean_out.substr(mark), std::string(clean_out.size() - mark, kMark))
          << bytes << " from " << used;
      if (clean_out.size() > mark + 1) {
        EXPECT_NE(plain_out.back(), kMark) << "without it, the stale bytes after the mark";
      }
    }
  }
}

// The record's bytes written field by field, the way the record writer puts them.
void put_by_fields(MergeBlocks& blocks, const std::vector<std::string_view>& values,
                   std::string& out) {
  for (std::string_view value : values) {
    trim_trailing_blanks(value);
    blocks.put_field(value, out);
  }
  blocks.put_record_end(out);
}

// What finish() would hand over now: the block in hand, with the bytes the buffer holds after
// the mark.
std::string finished(MergeBlocks blocks) {
  std::string out;
  blocks.finish(out);
  return out;
}

// A value of `length` bytes, the last `blanks` of them blanks, from a run of letters and digits
// that starts at `seed`.
std::string value_of(std::size_t length, std::size_t blanks, unsigned seed) {
  std::string value(length, ' ');
  for (std::size_t i = 0; i + blanks < length; ++i) {
    value[i] = static_cast<char>('0' + (seed + i * 7) % 75);
    if (i % 11 == 5) value[i] = ' ';  // blanks inside a value stay
  }
  return value;
}

// Records of many shapes (no field, empty and blank values, values around a word, a line and a
// block in length, more than a block of fields) written whole and field by field from every
// place in the block in hand, whose bytes are those an earlier block left: the same blocks
// handed over, the same block in hand with the same bytes after what is used, through a run of
// records.
TEST(MergeBlocks, AWholeRecordIsTheSameBytesAsItsFieldsOneByOne) {
  std::vector<std::vector<std::string>> records;
  records.push_back({});
  records.push_back({""});
  records.push_back({"", "", ""});
  records.push_back({std::string(30, ' ')});
  records.push_back({std::string(200, ' '), "a"});
  for (const std::size_t length :
       {1u,  2u,  3u,  7u,   8u,   9u,   15u,  16u,  17u,  31u,  32u,  33u,
        63u, 64u, 65u, 100u, 125u, 126u, 127u, 128u, 129u, 255u, 256u, 300u}) {
    for (const std::size_t blanks : {std::size_t{0}, std::size_t{1}, std::size_t{8}, length}) {
      if (blanks > length) continue;
      records.push_back({value_of(length, blanks, static_cast<unsigned>(length + blanks))});
      records.push_back({value_of(length, blanks, 1), value_of(length / 2 + 1, blanks / 2, 2),
                         value_of(3, 1, 3)});
    }
  }
  std::vector<std::string> many;  // 90 fields of 25 bytes: some 19 blocks
  for (unsigned i = 0; i < 90; ++i) many.push_back(value_of(25, i % 26, i));
  records.push_back(many);

  for (std::size_t used = 0; used <= kBlockSize; ++used) {
    BlockPosition start;
    for (std::size_t i = 0; i < kBlockSize; ++i) {
      start.block[i] = static_cast<unsigned char>('A' + i % 26);
    }
    start.used = used;
    start.block_number = 3;
    MergeBlocks whole{start};
    MergeBlocks by_fields{start};
    std::string whole_out = "before";  // bytes already waiting in the buffer stay
    std::string by_fields_out = "before";
    for (std::size_t r = 0; r < records.size(); ++r) {
      // Each record, then the next one, so that each starts where the one before left the block.
      const std::vector<std::string>& record = records[(r + used) % records.size()];
      const std::vector<std::string_view> values(record.begin(), record.end());
      whole.put_record(values, whole_out);
      put_by_fields(by_fields, values, by_fields_out);
      ASSERT_EQ(whole_out, by_fields_out) << "from " << used << ", record " << r;
      ASSERT_EQ(finished(whole), finished(by_fields)) << "from " << used << ", record " << r;
    }
    EXPECT_EQ(whole.first_offset(), 3 * kBlockSize);
  }
}

}  // namespace
}  // namespace mergeloom
