/*
 * Serves records, numbered from 1, out of a window read ahead. The caller runs prepare and then
 * record for the same number; when prepare returns false, record raises the failure kept for that
 * number or reads it alone.
 */
#include "record_reader.h"

#include <algorithm>
#include <cstring>

#include "dos_error.h"

namespace mergeloom {

// The record length must not be zero, as it divides here; a record longer than the window size
// still gets a window of one.
RecordReader::RecordReader(std::size_t record_length, std::size_t window_bytes, RecordLimits limits)
    : record_length_(record_length),
      limits_(limits),
      window_records_(std::max<std::uint64_t>(1, window_bytes / record_length)),
      single_(record_length) {
  window_.resize(static_cast<std::size_t>(window_records_) * record_length_);
}

std::uint64_t RecordReader::window_end(std::uint64_t number, std::uint64_t count) const {
  const std::uint64_t end = std::min(count, number + window_records_ - 1);
  if (limits_ == RecordLimits::kNone) return end;
  // With 1000-byte records this is 8388607 / 1000 + 1 = 8389, which starts at byte 8388000; the
  // next would start past the limit.
  const std::uint64_t last_below_limit = (kRecordAreaLimit - 1) / record_length_ + 1;
  return std::min({end, kMaxRecordNumber, last_below_limit});
}

bool RecordReader::prepare(DosFile& data, std::uint64_t number, std::uint64_t count) {
  if (holds(number)) return true;
  if (failure_ && failure_->record == number) return false;
  if (number >= alone_from_ && number <= alone_to_) return false;
  // The window is given up before the read overwrites its bytes.
  first_ = last_ = 0;
  failure_.reset();
  const std::uint64_t end = window_end(number, count);
  if (end < number) return false;
  const auto bytes = static_cast<std::size_t>(end - number + 1) * record_length_;
  std::size_t got = 0;
  const int error = data.try_read_at((number - 1) * record_length_, window_.data(), bytes, got);
  // A record read in part does not count: 14 bytes of 4-byte records give 3 whole ones, and with 6
  // asked for, records 4 to 6 are then read alone.
  const std::uint64_t whole = got / record_length_;
  if (whole > 0) {
    first_ = number;
    last_ = number + whole - 1;
  }
  if (error != 0) {
    failure_ = Failure{number + whole, error, data.last_host_error()};
  } else if (got < bytes) {
    alone_from_ = number + whole;
    alone_to_ = end;
  }
  return whole > 0;
}

const unsigned char* RecordReader::record(DosFile& data, std::uint64_t number) {
  if (holds(number)) {
    return window_.data() + static_cast<std::size_t>(number - first_) * record_length_;
  }
  if (failure_ && failure_->record == number) {
    const DosError error{failure_->number, failure_->host_error};
    // Cleared before the throw, so that a repeated call reads the record from the disk again.
    failure_.reset();
    throw error;
  }
  const std::uint64_t start = (number - 1) * record_length_;
  if (limits_ == RecordLimits::kDos) {
    if (number > kMaxRecordNumber) throw DosError{kOverflow};
    if (start >= kRecordAreaLimit) throw DosError{kIllegalFunctionCall};
  }
  const std::size_t got = data.read_at(start, single_.data(), record_length_);
  if (got < record_length_ && limits_ == RecordLimits::kNone) throw RecordCutShort{number};
  // Clears what an earlier, longer read left behind the bytes just read.
  std::fill(single_.begin() + static_cast<std::ptrdiff_t>(got), single_.end(), 0);
  return single_.data();
}

}  // namespace mergeloom
