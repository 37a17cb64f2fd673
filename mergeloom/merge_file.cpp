#include "merge_file.h"

#include <algorithm>
#include <cstring>

#include "dos_error.h"

namespace mergeloom {

MergeFile MergeFile::open_for_append(Drives& drives, std::string_view dos_path) {
  MergeFile merge;
  merge.blocks_ = GatheringFile(drives.open_or_create(dos_path));
  DosFile& file = merge.blocks_.file();
  BlockPosition& at = merge.at_;
  const std::uint64_t size = file.size();
  if (size != 0) {
    const std::uint64_t last = (size - 1) / kBlockSize;
    const auto tail = static_cast<std::size_t>(size - last * kBlockSize);
    std::array<unsigned char, kBlockSize> bytes{};
    const std::size_t got = file.read_at(last * kBlockSize, bytes.data(), tail);
    at = append_position(size, bytes.data(), got);
  }
  merge.open_ = true;
  return merge;
}

bool MergeFile::is_open() const {
  return open_;
}

void MergeFile::abandon_unwritten() noexcept {
  if (!open_) return;
  try {
    if (blocks_.file().size() != 0) return;
    blocks_.file().abandon();
    open_ = false;
  } catch (...) {
    // The file stays as it is: what cannot be looked at is not removed.
  }
}

void MergeFile::write_block() {
  blocks_.write_block(at_.block_number, at_.block.data());
}

// A full buffer is written when the next byte comes, which then starts the next block in the
// same buffer, over the bytes of the block before.
void MergeFile::put(std::string_view bytes) {
  fill_blocks(at_, bytes, [this](const BlockPosition&) { write_block(); });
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

void MergeFile::append_across_blocks(std::string_view first, std::string_view second) {
  if (blocks_.gathering()) {  // no block write can fail: nothing to put back
    put(first);
    put(second);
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
  if (blocks_.gathering()) {
    if (const int number = blocks_.write_kept()) throw DosError{number};
    blocks_.stop_gathering();
  }
  blocks_.forget_failed_write();
  const Undo undo = undo_for(1);
  try {
    blocks_.file().reopen();  // when a close before failed and released the file
    put_end_mark(at_, FinalBlock::kAsTheBufferHolds,
                 [this](const BlockPosition&) { write_block(); });
    write_block();
    keep_on_disk();
    blocks_.file().close();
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
  DosFile& file = blocks_.file();
  if (!file.is_linked()) {
    if (!name_lost_) {
      name_lost_ = true;
      throw DosError{kDiskNotReady};
    }
    file.write_anew();
  } else if (sync_failed_) {
    file.rewrite();
  }
  try {
    file.sync();
  } catch (const DosError&) {
    sync_failed_ = true;
    throw;
  }
  sync_failed_ = false;
}

}  // namespace mergeloom
