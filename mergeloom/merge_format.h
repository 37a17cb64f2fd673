#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// The bytes of a merge file, apart from how they reach the disk: what the dialog's merge file
// and a batch conversion into a merge file both write.
namespace mergeloom {

inline constexpr std::size_t kBlockSize = 128;
inline constexpr unsigned char kEndOfFileMark = 26;
inline constexpr unsigned char kFieldMark = 18;
inline constexpr unsigned char kRecordMark = 5;
inline constexpr unsigned char kLineFeed = 10;

// A field's line: its value, the field mark, a line feed.
inline void append_field_line(std::string_view value, std::string& out) {
  out.append(value);
  out += static_cast<char>(kFieldMark);
  out += static_cast<char>(kLineFeed);
}

// The end of a record: the record mark and a line feed.
inline void append_record_end(std::string& out) {
  out += static_cast<char>(kRecordMark);
  out += static_cast<char>(kLineFeed);
}

// The block buffer of a merge file, never cleared: the block it holds and how many of its bytes
// are output (the next byte goes there).
struct BlockPosition {
  std::array<unsigned char, kBlockSize> block{};
  std::uint64_t block_number = 0;
  std::size_t used = 0;
};

// Where an append continues a merge file of `size` bytes, whose last block (from the last
// multiple of 128 below `size`) read back as its first `got` bytes: at the first end-of-file
// mark of that block, else after its last byte (a whole block: at the start of the next one,
// with a buffer of zeros). The buffer holds the block as read, zeros after it.
inline BlockPosition append_position(std::uint64_t size, const unsigned char* last_block,
                                     std::size_t got) {
  BlockPosition at;
  if (size == 0) return at;
  const std::uint64_t last = (size - 1) / kBlockSize;
  std::memcpy(at.block.data(), last_block, got);
  const auto* mark = std::find(at.block.begin(), at.block.begin() + got, kEndOfFileMark);
  if (mark != at.block.begin() + got) {
    at.block_number = last;
    at.used = static_cast<std::size_t>(mark - at.block.begin());
  } else if (got == kBlockSize) {
    at.block.fill(0);
    at.block_number = last + 1;
  } else {
    at.block_number = last;
    at.used = got;
  }
  return at;
}

// The bytes of a merge file in whole blocks through the one buffer: put() hands each block to
// `out` once the next byte comes (a full buffer stays in hand until then); finish() puts the
// end-of-file mark and hands over the final block, whose bytes after the mark are those the
// buffer held at those positions before.
class MergeBlocks {
 public:
  explicit MergeBlocks(const BlockPosition& start) : at_(start) {}

  // The offset in the file of the first block handed over.
  std::uint64_t first_offset() const { return first_block_ * kBlockSize; }

  void put(std::string_view bytes, std::string& out) {
    while (!bytes.empty()) {
      if (at_.used == kBlockSize) {
        out.append(reinterpret_cast<const char*>(at_.block.data()), kBlockSize);
        ++at_.block_number;
        at_.used = 0;
      }
      const std::size_t n = std::min(bytes.size(), kBlockSize - at_.used);
      std::memcpy(at_.block.data() + at_.used, bytes.data(), n);
      at_.used += n;
      bytes.remove_prefix(n);
    }
  }

  void finish(std::string& out) {
    const char mark = static_cast<char>(kEndOfFileMark);
    put(std::string_view(&mark, 1), out);
    out.append(reinterpret_cast<const char*>(at_.block.data()), kBlockSize);
  }

 private:
  BlockPosition at_;
  std::uint64_t first_block_ = at_.block_number;
};

}  // namespace mergeloom
