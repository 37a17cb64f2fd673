#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "byte_copy.h"
#include "trailing_blanks.h"

// The bytes of a merge file, apart from how they reach the disk: what the dialog's merge file
// and a batch conversion into a merge file both write.
namespace mergeloom {

inline constexpr std::size_t kBlockSize = 128;
inline constexpr unsigned char kEndOfFileMark = 26;
inline constexpr unsigned char kFieldMark = 18;
inline constexpr unsigned char kRecordMark = 5;
inline constexpr unsigned char kLineFeed = 10;

// The block buffer of a merge file, never cleared: the block it holds and how many of its bytes
// are output (the next byte goes there).
struct BlockPosition {
  std::array<unsigned char, kBlockSize> block{};
  std::uint64_t block_number = 0;
  std::size_t used = 0;
};

// Puts `bytes` into the block buffer from its position `used` on. When all 128 positions are
// filled and another byte comes, the full block is handed to `hand_over` (which is given the
// buffer, and may throw: then the buffer stands where the block was full) and that byte goes to
// position 0 of the next block, over the bytes of the block before.
template <typename HandOver>
void fill_blocks(BlockPosition& at, std::string_view bytes, HandOver&& hand_over) {
  while (!bytes.empty()) {
    if (at.used == kBlockSize) {
      hand_over(at);
      ++at.block_number;
      at.used = 0;
    }
    const std::size_t n = std::min(bytes.size(), kBlockSize - at.used);
    std::memcpy(at.block.data() + at.used, bytes.data(), n);
    at.used += n;
    bytes.remove_prefix(n);
  }
}

// What the final block holds after the end-of-file mark.
enum class FinalBlock {
  kAsTheBufferHolds,  // the bytes the buffer held at those positions: the block before's
  kMarksToTheEnd,     // end-of-file marks, so that the file ends with nothing but marks
};

// The end of a merge file: the end-of-file mark at the buffer's position (starting a new block
// when the buffer is full), and after it what `final_block` says. The buffer then holds the
// final block, to be written whole.
template <typename HandOver>
void put_end_mark(BlockPosition& at, FinalBlock final_block, HandOver&& hand_over) {
  const char mark = static_cast<char>(kEndOfFileMark);
  fill_blocks(at, std::string_view(&mark, 1), hand_over);
  if (final_block == FinalBlock::kMarksToTheEnd) {
    std::fill(at.block.begin() + static_cast<std::ptrdiff_t>(at.used), at.block.end(),
              kEndOfFileMark);
  }
}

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

// The bytes of a merge file in whole blocks through the one buffer: each block goes to `out`
// once the next byte comes (a full buffer stays in hand until then); finish() puts the
// end-of-file mark and hands over the final block, whose bytes after the mark are as
// `final_block` says.
class MergeBlocks {
 public:
  explicit MergeBlocks(const BlockPosition& start,
                       FinalBlock final_block = FinalBlock::kAsTheBufferHolds)
      : at_(start), final_block_(final_block) {}

  // The offset in the file of the first block handed over.
  std::uint64_t first_offset() const { return first_block_ * kBlockSize; }

  // A field's line: its value, the field mark, a line feed.
  void put_field(std::string_view value, std::string& out) {
    put(value, out);
    put(std::string_view(kFieldEnd, sizeof kFieldEnd), out);
  }

  // The end of a record: the record mark and a line feed.
  void put_record_end(std::string& out) {
    put(std::string_view(kRecordEnd, sizeof kRecordEnd), out);
  }

  // A whole record: the line of each value without its trailing blanks, then the record's end;
  // the same bytes and blocks as put_field of each trimmed value and put_record_end.
  //
  // A speed trick: the record is made in one piece, after the bytes of the block in hand, in
  // room kept from record to record (never cleared, so none of it is filled first), and each
  // value is copied whole (the same width for a field in every record, so that the copy's
  // branches are foreseen) before the next line is written over its trailing blanks. The whole
  // blocks go to `out`; the block still in hand at the end goes back to the buffer, over the
  // last block handed over.
  void put_record(const std::vector<std::string_view>& values, std::string& out) {
    std::size_t room = kBlockSize + sizeof kRecordEnd;
    for (const std::string_view& value : values) room += value.size() + sizeof kFieldEnd;
    if (record_.size() < room) record_.resize(room);
    unsigned char* const start = record_.data();
    std::memcpy(start, at_.block.data(), kBlockSize);
    unsigned char* at = start + at_.used;
    for (const std::string_view& value : values) {
      const std::size_t kept = kept_length(value);
      copy_bytes(at, value.data(), value.size());
      at += kept;
      *at++ = kFieldMark;
      *at++ = kLineFeed;
    }
    *at++ = kRecordMark;
    *at++ = kLineFeed;
    const auto made = static_cast<std::size_t>(at - start);
    // A full buffer stays in hand until the next byte comes.
    const std::size_t handed = (made - 1) / kBlockSize;
    const std::size_t in_hand = made - handed * kBlockSize;
    if (handed > 0) std::memcpy(at_.block.data(), start + (handed - 1) * kBlockSize, kBlockSize);
    std::memcpy(at_.block.data(), start + handed * kBlockSize, in_hand);
    out.append(reinterpret_cast<const char*>(start), handed * kBlockSize);
    at_.block_number += handed;
    at_.used = in_hand;
  }

  void finish(std::string& out) {
    put_end_mark(at_, final_block_, HandingTo{out});
    HandingTo{out}(at_);
  }

 private:
  static constexpr char kFieldEnd[] = {static_cast<char>(kFieldMark), static_cast<char>(kLineFeed)};
  static constexpr char kRecordEnd[] = {static_cast<char>(kRecordMark),
                                        static_cast<char>(kLineFeed)};

  // Hands each block over by appending it to `out`.
  struct HandingTo {
    std::string& out;
    void operator()(const BlockPosition& at) const {
      out.append(reinterpret_cast<const char*>(at.block.data()), kBlockSize);
    }
  };

  void put(std::string_view bytes, std::string& out) { fill_blocks(at_, bytes, HandingTo{out}); }

  BlockPosition at_;
  FinalBlock final_block_;
  std::uint64_t first_block_ = at_.block_number;
  std::vector<unsigned char> record_;  // put_record's room
};

}  // namespace mergeloom
