/*
 * Packs gathered blocks end to end in one buffer, writes them with a single call, and records
 * where a failed write stopped so that write_alone can answer for those blocks when they come
 * again.
 */
#include "gathering_file.h"

#include <algorithm>
#include <cstring>

#include "dos_error.h"

namespace mergeloom {

void GatheringFile::start_gathering(std::size_t expected_blocks) {
  area_.resize(std::max(area_.size(), expected_blocks * kBlockSize));
  kept_ = 0;
  gathering_ = true;
}

void GatheringFile::keep(std::uint64_t number, const unsigned char* bytes) {
  // Only the first number is stored, so the blocks kept after it must follow it without gaps.
  if (kept_ == 0) first_ = number;
  const std::size_t at = kept_ * kBlockSize;
  if (at + kBlockSize > area_.size()) area_.resize(std::max(2 * area_.size(), at + kBlockSize));
  std::memcpy(area_.data() + at, bytes, kBlockSize);
  ++kept_;
}

int GatheringFile::write_kept() {
  if (kept_ == 0) return 0;
  std::size_t written = 0;
  const int number =
      file_.try_write_at(first_ * kBlockSize, area_.data(), kept_ * kBlockSize, written);
  if (number == 0) {
    kept_ = 0;
    return 0;
  }
  // The division drops a block written in part: with 128-byte blocks, 300 bytes written make
  // failed first_ + 2.
  last_failure_ = Failure{first_, first_ + written / kBlockSize, number};
  return number;
}

void GatheringFile::hand_over_again() {
  gathering_ = false;
  kept_ = 0;
  replay_ = last_failure_;
}

void GatheringFile::write_alone(std::uint64_t number, const unsigned char* bytes) {
  if (replay_) {
    if (number >= replay_->first && number < replay_->failed) return;  // on the file already
    if (number == replay_->failed) {
      const int error = replay_->number;
      // Cleared before the throw, so that a repeat of this block is really written.
      replay_.reset();
      throw DosError{error};
    }
  }
  file_.write_at(number * kBlockSize, bytes, kBlockSize);
}

}  // namespace mergeloom
