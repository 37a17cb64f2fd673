#include "merge_file.h"

#include <algorithm>
#include <cstring>

#include "dos_error.h"

namespace mergeloom {

MergeFile MergeFile::open_for_append(Drives& drives, std::string_view dos_path) {
  MergeFile merge;
  merge.file_ = drives.open_or_create(dos_path);
  const std::uint64_t size = merge.file_.size();
  if (size != 0) {
    const std::uint64_t last = (size - 1) / kBlockSize;
    const auto tail = static_cast<std::size_t>(size - last * kBlockSize);
    const std::size_t got = merge.file_.read_at(last * kBlockSize, merge.at_.block.data(), tail);
    const auto* mark =
        std::find(merge.at_.block.begin(), merge.at_.block.begin() + got, kEndOfFileMark);
    if (mark != merge.at_.block.begin() + got) {
      merge.at_.block_number = last;
      merge.at_.used = static_cast<std::size_t>(mark - merge.at_.block.begin());
    } else if (got == kBlockSize) {
      merge.at_.block.fill(0);
      merge.at_.block_number = last + 1;
      merge.at_.used = 0;
    } else {
      merge.at_.block_number = last;
      merge.at_.used = got;
    }
  }
  merge.open_ = true;
  return merge;
}

bool MergeFile::is_open() const {
  return open_;
}

void MergeFile::write_block() {
  if (replay_) {
    const std::uint64_t block = at_.block_number;
    if (block >= replay_->first && block < replay_->failed) return;  // on the file already
    if (block == replay_->failed) {
      const int number = replay_->number;
      replay_.reset();
      throw DosError{number};
    }
  }
  file_.write_at(at_.block_number * kBlockSize, at_.block.data(), kBlockSize);
}

// A full buffer is written when the next byte comes, which then starts the next block in the
// same buffer, over the bytes of the block before.
void MergeFile::put(std::string_view bytes) {
  while (!bytes.empty()) {
    if (at_.used == kBlockSize) {
      write_block();
      ++at_.block_number;
      at_.used = 0;
    }
    const std::size_t n = std::min(bytes.size(), kBlockSize - at_.used);
    std::memcpy(at_.block.data() + at_.used, bytes.data(), n);
    at_.used += n;
    bytes.remove_prefix(n);
  }
}

// The buffer positions an append reaches, in order: from `used` (128 stands for 0, the start of
// the next block) round to at most the whole buffer.
MergeFile::Undo MergeFile::undo_for(std::size_t count) const {
  Undo undo;  // `bytes` beyond `count` is never read
  undo.block_number = at_.block_number;
  undo.used = at_.used;
  undo.count = std::min(count, kBlockSize);
  const std::size_t start = at_.used % kBlockSize;
  const std::size_t tail = std::min(undo.count, kBlockSize - start);
  std::memcpy(undo.bytes.data(), at_.block.data() + start, tail);
  std::memcpy(undo.bytes.data() + tail, at_.block.data(), undo.count - tail);
  return undo;
}

void MergeFile::restore(const Undo& undo) {
  at_.block_number = undo.block_number;
  at_.used = undo.used;
  const std::size_t start = undo.used % kBlockSize;
  const std::size_t tail = std::min(undo.count, kBlockSize - start);
  std::memcpy(at_.block.data() + start, undo.bytes.data(), tail);
  std::memcpy(at_.block.data(), undo.bytes.data() + tail, undo.count - tail);
}

void MergeFile::append_through_buffer(std::string_view first, std::string_view second) {
  if (gathering_) {
    keep(first);
    keep(second);
    return;
  }
  const Undo undo = undo_for(first.size() + second.size());
  try {
    put(first);
    put(second);
  } catch (const DosError&) {
    restore(undo);
    throw;
  }
}

void MergeFile::close() {
  if (!open_) return;
  if (gathering_) {
    if (const int number = write_gathered()) throw DosError{number};
    stop_gathering();
  }
  replay_.reset();
  const char mark = static_cast<char>(kEndOfFileMark);
  const Undo undo = undo_for(1);
  try {
    file_.reopen();  // when a close before failed and released the file
    put(std::string_view(&mark, 1));
    write_block();
    keep_on_disk();
    file_.close();
  } catch (const DosError&) {
    restore(undo);
    throw;
  }
  open_ = false;
}

// Every byte of the file onto the disk. A file that no directory names is reported as a drive
// that is not ready, and written anew at its path when the close is repeated. After a failed
// sync the host may have let go of the bytes it could not write, so the repeat writes them all
// again before it syncs.
void MergeFile::keep_on_disk() {
  if (!file_.is_linked()) {
    if (!name_lost_) {
      name_lost_ = true;
      throw DosError{kDiskNotReady};
    }
    file_.write_anew();
  } else if (sync_failed_) {
    file_.rewrite();
  }
  try {
    file_.sync();
  } catch (const DosError&) {
    sync_failed_ = true;
    throw;
  }
  sync_failed_ = false;
}

// --- Gathering

void MergeFile::start_gathering(std::size_t expected_blocks) {
  area_.resize(std::max(area_.size(), (expected_blocks + 2) * kBlockSize));
  std::memcpy(area_.data(), at_.block.data(), kBlockSize);
  area_block_ = at_.block_number;
  area_used_ = at_.used;
  gathering_ = true;
}

void MergeFile::stop_gathering() {
  at_ = position();
  gathering_ = false;
}

// A full block stays in hand until the next byte comes, as in block-by-block writing.
std::size_t MergeFile::block_in_hand() const {
  return area_used_ == 0 ? 0 : (area_used_ - 1) / kBlockSize;
}

std::size_t MergeFile::gathered_blocks() const {
  return gathering_ ? block_in_hand() : 0;
}

void MergeFile::keep(std::string_view bytes) {
  if (bytes.empty()) return;  // an empty view may have no bytes to copy from at all
  if (area_used_ + bytes.size() > area_.size()) {
    area_.resize(std::max(2 * area_.size(), area_used_ + bytes.size()));
  }
  std::memcpy(area_.data() + area_used_, bytes.data(), bytes.size());
  area_used_ += bytes.size();
}

MergeFile::Position MergeFile::position() const {
  if (!gathering_) return at_;
  Position place;
  const std::size_t hand = block_in_hand();
  place.block_number = area_block_ + hand;
  place.used = area_used_ - hand * kBlockSize;
  const unsigned char* own = area_.data() + hand * kBlockSize;
  const unsigned char* before = hand == 0 ? own : own - kBlockSize;
  std::memcpy(place.block.data(), own, place.used);
  std::memcpy(place.block.data() + place.used, before + place.used, kBlockSize - place.used);
  return place;
}

int MergeFile::write_gathered() {
  const std::size_t blocks = gathered_blocks();
  if (blocks == 0) return 0;
  std::size_t written = 0;
  if (const int number = file_.try_write_at(area_block_ * kBlockSize, area_.data(),
                                            blocks * kBlockSize, written)) {
    last_failure_ = {area_block_, area_block_ + written / kBlockSize, number};
    return number;
  }
  // The block in hand moves to the front, the bytes of the block before it after its own.
  const Position place = position();
  std::memcpy(area_.data(), place.block.data(), kBlockSize);
  area_block_ = place.block_number;
  area_used_ = place.used;
  return 0;
}

void MergeFile::replay_from(const Position& place) {
  gathering_ = false;
  at_ = place;
  replay_ = last_failure_;
}

}  // namespace mergeloom
