#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "byte_copy.h"
#include "drives.h"
#include "gathering_file.h"
#include "merge_format.h"

namespace mergeloom {

// The merge file, written in whole 128-byte blocks counted from the start of the file through
// one block buffer that is never cleared; each block goes to the file (blocks()) when the next
// byte comes. Every append is all or nothing: when a block write fails the writer is left
// exactly as before the append (the error is thrown), so repeating the append writes each byte
// once.
class MergeFile {
 public:
  // Opens for appending (line 2040): output continues at the first end-of-file mark of the last
  // block, or after the last byte.
  static MergeFile open_for_append(Drives& drives, std::string_view dos_path);

  void append(std::string_view bytes) { append(bytes, {}); }
  // Appends both texts as one: all of them or nothing.
  void append(std::string_view first, std::string_view second) {
    // A speed trick for the common case: bytes that fit in the block buffer write no block, so
    // nothing can fail and there is nothing to put back.
    if (first.size() + second.size() <= kBlockSize - at_.used) {
      copy_bytes(at_.block.data() + at_.used, first.data(), first.size());
      at_.used += first.size();
      copy_bytes(at_.block.data() + at_.used, second.data(), second.size());
      at_.used += second.size();
      return;
    }
    append_across_blocks(first, second);
  }
  // The end-of-file mark and the final block, then the file onto the disk (one sync) and closed;
  // all or nothing like append, so that a close that failed can be repeated. Blocks still
  // gathered are written first. A file that lost its last name (its directory removed) is error
  // 71; the repeat writes it anew at its path from the bytes the open file still holds.
  void close();
  bool is_open() const;
  // When the run cannot go on (the memory used up) before a byte reached the file: a file that
  // the open created goes, one that was there stays as it was; no end-of-file mark is written.
  // Never throws.
  void abandon_unwritten() noexcept;

  // Where the blocks go: gathering them for one write is switched on and off there.
  GatheringFile& blocks() { return blocks_; }

  // The block buffer and where output stands in it.
  using Position = BlockPosition;
  Position position() const { return at_; }
  // Back to a place taken earlier by position(), to make the same bytes again (after a gathered
  // write failed: see GatheringFile).
  void go_back_to(const Position& place) { at_ = place; }

 private:
  // What an append of `count` bytes may change, kept to put back when a block write fails: where
  // output stood and the buffer's bytes at the positions the append reaches (from `used` on, to
  // the end of the buffer and on from its start: the buffer holds the next block then).
  struct Undo {
    std::uint64_t block_number;
    std::size_t used;
    std::size_t count;
    std::array<unsigned char, kBlockSize> bytes;
  };
  Undo undo_for(std::size_t count) const;
  void restore(const Undo& undo);

  void append_across_blocks(std::string_view first, std::string_view second);
  void put(std::string_view bytes);
  void write_block();
  void keep_on_disk();

  GatheringFile blocks_;
  Position at_;
  bool open_ = false;
  bool name_lost_ = false;    // the close found that no directory names the file any more
  bool sync_failed_ = false;  // the last sync failed: its bytes must be written again
};

}  // namespace mergeloom
