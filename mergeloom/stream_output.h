#pragma once

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include "convert.h"
#include "drives.h"

namespace mergeloom {

class RowFormat;
struct FieldTable;

// The output of a batch conversion to a stream (standard output): each record through the
// formatter, the bytes written a window (kBatchBytes) at a time, as a new output (no append, no
// commit: what is written is gone). Before each write, a request to stop (`interrupted`) ends
// the database. A stream that fails is thrown as BatchFailure for `shown`, with the host's cause
// where the stream's buffer keeps it (HostStreamBuffer).
class StreamWriter final : public RecordOutput {
 public:
  StreamWriter(RowFormat& format, std::ostream& out, const FieldTable& table,
               const std::string& shown, const std::atomic<bool>* interrupted);

  void open() override;
  void write(std::vector<std::string_view>& values) override;
  // The end of the output, written.
  void finish();

 private:
  void flush();
  [[noreturn]] void fail() const;

  RowFormat& format_;
  std::ostream& out_;
  const FieldTable& table_;
  const std::string& shown_;
  const std::atomic<bool>* interrupted_;
  DosFile none_;  // a new output has nothing before its first row to read
  std::string pending_;
};

}  // namespace mergeloom
