#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "byte_copy.h"
#include "drives.h"

namespace mergeloom {

inline constexpr std::size_t kBlockSize = 128;
inline constexpr unsigned char kEndOfFileMark = 26;
inline constexpr unsigned char kFieldMark = 18;
inline constexpr unsigned char kRecordMark = 5;
inline constexpr unsigned char kLineFeed = 10;

// The merge file, written in whole 128-byte blocks counted from the start of the file through
// one block buffer that is never cleared. Every append is all or nothing: when a block write
// fails the writer is left exactly as before the append (the error is thrown), so repeating the
// append writes each byte once.
class MergeFile {
 public:
  // Opens for appending (line 2040): output continues at the first end-of-file mark of the last
  // block, or after the last byte.
  static MergeFile open_for_append(Drives& drives, std::string_view dos_path);

  void append(std::string_view bytes) { append(bytes, {}); }
  // Appends both texts as one: all of them or nothing.
  void append(std::string_view first, std::string_view second) {
    if (gathering_ && area_used_ + first.size() + second.size() <= area_.size()) {
      copy_bytes(area_.data() + area_used_, first.data(), first.size());
      area_used_ += first.size();
      if (second.size() == 2) {  // a field mark or a record mark and its line feed
        area_[area_used_] = static_cast<unsigned char>(second[0]);
        area_[area_used_ + 1] = static_cast<unsigned char>(second[1]);
      } else {
        copy_bytes(area_.data() + area_used_, second.data(), second.size());
      }
      area_used_ += second.size();
      return;
    }
    append_through_buffer(first, second);
  }
  // The end-of-file mark and the final block, then the file onto the disk (one sync) and closed;
  // all or nothing like append, so that a close that failed can be repeated. A file that lost
  // its last name (its directory removed) is error 71; the repeat writes it anew at its path
  // from the bytes the open file still holds.
  void close();
  bool is_open() const;

  // The block buffer and where output stands in it.
  struct Position {
    std::array<unsigned char, kBlockSize> block{};
    std::uint64_t block_number = 0;  // the block of the file the buffer holds
    std::size_t used = 0;            // the next byte goes to this position of the buffer
  };

  // Gathering: while it is on, an append keeps each block it fills instead of writing it (an
  // append cannot fail then), and write_gathered() writes the kept blocks with one write. The
  // blocks and their bytes are those that block-by-block writing gives. Start and stop it with
  // nothing kept; `expected_blocks` is how many blocks are kept at most, as a rule.
  void start_gathering(std::size_t expected_blocks);
  void stop_gathering();
  bool gathering() const { return gathering_; }
  std::size_t gathered_blocks() const;
  // Writes the kept blocks at once. Returns 0, or the error number of a write that failed: the
  // blocks are then still kept, and the writer knows how many of them reached the file.
  int write_gathered();
  // Where output stands, as the block buffer would hold it.
  Position position() const;
  // After write_gathered failed: back to `place`, taken by position() when the kept blocks began,
  // with gathering off. As appends fill those blocks again, the blocks that the failed write put
  // on the file are not written again, and the block it failed at fails with its error number
  // when its write is due, without a write (as it failed when it was written block by block);
  // every block after it is written when it fills.
  void replay_from(const Position& place);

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

  void append_through_buffer(std::string_view first, std::string_view second);
  void put(std::string_view bytes);
  void keep(std::string_view bytes);
  void write_block();
  void keep_on_disk();
  std::size_t block_in_hand() const;  // its index in the gathered area

  DosFile file_;
  Position at_;  // block by block
  bool open_ = false;
  bool name_lost_ = false;    // the close found that no directory names the file any more
  bool sync_failed_ = false;  // the last sync failed: its bytes must be written again

  // Gathering: the area holds block area_block_ and those after it, the last one the block in
  // hand; the bytes of its positions beyond `area_used_` are those of the block before it.
  bool gathering_ = false;
  std::vector<unsigned char> area_;
  std::uint64_t area_block_ = 0;
  std::size_t area_used_ = 0;
  // What the last failed write_gathered did: blocks `first` to `failed` - 1 reached the file.
  struct BatchFailure {
    std::uint64_t first;
    std::uint64_t failed;
    int number;
  };
  BatchFailure last_failure_{};
  std::optional<BatchFailure> replay_;
};

}  // namespace mergeloom
