#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "drives.h"
#include "merge_format.h"

namespace mergeloom {

// The merge file's blocks on their way to the disk. Each block is written when it is handed over,
// or, while gathering, kept and written with the blocks after it in one write: a speed trick (one
// system call for a batch of blocks, where block-by-block writing makes one per block) that the
// user never sees, because a failed gathered write is made good block by block. That write
// knows how many blocks reached the file; when the same blocks are handed over again one at a
// time (the caller went back to where they began and makes them anew), those blocks are not
// written again, the block the write failed at fails then with its error number, without a
// write, as it failed when it was written alone, and every block after it is written as it comes.
class GatheringFile {
 public:
  GatheringFile() = default;
  explicit GatheringFile(DosFile file) : file_(std::move(file)) {}

  // The file under the blocks, for everything but their writes.
  DosFile& file() { return file_; }
  const DosFile& file() const { return file_; }

  // Block `number` of the file (kBlockSize bytes). Written at once, or kept while gathering
  // (which cannot fail); throws DosError when its write fails (and where a failed gathered
  // write failed at it).
  void write_block(std::uint64_t number, const unsigned char* bytes) {
    if (gathering_) {
      keep(number, bytes);
    } else {
      write_alone(number, bytes);
    }
  }

  // Keeps the blocks handed over from now on, about `expected_blocks` of them, with nothing kept.
  void start_gathering(std::size_t expected_blocks);
  // With nothing kept (after write_kept).
  void stop_gathering() { gathering_ = false; }
  bool gathering() const { return gathering_; }
  std::size_t kept_blocks() const { return kept_; }
  // Writes the kept blocks at once. Returns 0, with nothing kept; or the error number of the
  // failed write, with the blocks still kept (a second write_kept tries them all again).
  int write_kept();
  // After write_kept failed: gathering off, nothing kept, and the same blocks to be handed over
  // again one at a time, as the class comment says.
  void hand_over_again();
  // Every block written as it comes from now on, whatever a failed gathered write left (the
  // close of the file, which makes its last blocks anew).
  void forget_failed_write() { replay_.reset(); }

 private:
  void keep(std::uint64_t number, const unsigned char* bytes);
  void write_alone(std::uint64_t number, const unsigned char* bytes);

  DosFile file_;
  bool gathering_ = false;
  std::vector<unsigned char> area_;  // the kept blocks, from block first_ on
  std::uint64_t first_ = 0;
  std::size_t kept_ = 0;
  // What the last failed gathered write did: blocks `first` to `failed` - 1 reached the file.
  struct Failure {
    std::uint64_t first;
    std::uint64_t failed;
    int number;
  };
  Failure last_failure_{};
  std::optional<Failure> replay_;  // while the blocks are handed over again
};

}  // namespace mergeloom
