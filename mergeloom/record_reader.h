#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "drives.h"

namespace mergeloom {

inline constexpr std::uint64_t kMaxRecordNumber = 32767;
inline constexpr std::uint64_t kRecordAreaLimit = 8388608;  // a record must start below this byte

// Whether the data file is read within the DOS program's limits (record 32767 the last, error 6
// past it; a record starting at byte 8388608 or later, error 5), as the dialog reads it, or
// without them, as a batch run on the host does. Without them a record the file no longer holds
// whole is a failure (RecordCutShort), where the dialog reads the missing bytes as zeros.
enum class RecordLimits { kDos, kNone };

// A record counted at the start that the data file no longer holds whole: the file was cut
// while it was read.
struct RecordCutShort {
  std::uint64_t record;
};

// The records of the data file, read ahead in windows of whole records, one read per window (a
// speed trick: one system call per window where reading record by record makes one per record),
// with every failure still raised at its own record: when a window read fails, the records read
// whole before the failure are used and the failure is raised at the read of the record it came
// at (the read that a record-by-record run fails at); when a window comes back short, its records
// after the end are read one by one.
class RecordReader {
 public:
  // Windows of as many whole records as fit in `window_bytes`, at least one.
  RecordReader(std::size_t record_length, std::size_t window_bytes,
               RecordLimits limits = RecordLimits::kDos);

  // Whether record `number` is in the window in hand.
  bool holds(std::uint64_t number) const {
    return first_ != 0 && number >= first_ && number <= last_;
  }

  // Readies record `number` of `count`: it is in the window in hand, or a new window is read from
  // it. Returns false when the record is to be read alone: a window read failed at it, the window
  // ended short before it, or it lies beyond the records a record number reaches. A failed
  // window read is not raised here.
  bool prepare(DosFile& data, std::uint64_t number, std::uint64_t count);

  // Line 2080: record `number`, from the window when it holds it; otherwise the failure of the
  // window read that came at it, once, or the record read alone (throws DosError 6 beyond record
  // 32767, 5 at byte 8388608 and on, and the disk's failures; without the DOS limits,
  // RecordCutShort for a record the file no longer holds whole). Valid up to the next call.
  const unsigned char* record(DosFile& data, std::uint64_t number);

 private:
  // The last record a window from `number` may hold.
  std::uint64_t window_end(std::uint64_t number, std::uint64_t count) const;

  std::size_t record_length_;
  RecordLimits limits_;
  std::uint64_t window_records_;
  std::vector<unsigned char> window_;
  std::vector<unsigned char> single_;
  std::uint64_t first_ = 0;  // the window holds records first_ to last_ (none when 0)
  std::uint64_t last_ = 0;
  std::uint64_t alone_from_ = 0;  // records alone_from_ to alone_to_ are read one by one
  std::uint64_t alone_to_ = 0;
  struct Failure {
    std::uint64_t record;
    int number;
    int host_error;
  };
  std::optional<Failure> failure_;  // a window read that failed at this record
};

}  // namespace mergeloom
