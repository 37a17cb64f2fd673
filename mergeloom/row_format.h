#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "batch_request.h"
#include "convert.h"

namespace mergeloom {

class DosFile;
struct FieldTable;

// How the records of a batch become the bytes of its output: one formatter per format. The
// formatter only makes bytes; RowWriter writes them.
class RowFormat {
 public:
  virtual ~RowFormat() = default;
  // Before the first row. `file` holds `size` bytes already (none for a new output): the
  // formatter reads what it needs of them, puts what comes before the first row into `out` and
  // returns the offset of the file where the bytes of `out` go. Throws BatchFailure (for `shown`)
  // for an output that this database may not continue.
  virtual std::uint64_t start(DosFile& file, std::uint64_t size, const FieldTable& table,
                              const std::string& shown, std::string& out) = 0;
  // One record's values as cut out of the record (trailing blanks included).
  virtual void row(std::vector<std::string_view>& values, std::string& out) = 0;
  // After the last row.
  virtual void finish(std::string& out) = 0;
};

// The formatter of the request's format: the merge file's records in 128-byte blocks, or rows of
// CSV in the request's style and code page.
std::unique_ptr<RowFormat> make_row_format(const BatchRequest& request);

// The output of a batch conversion: each record through the formatter, the bytes written to the
// file a window (kBatchBytes) at a time. Before each write, a request to stop (`interrupted`)
// ends the database. Every failure is thrown as BatchFailure for `shown`.
class RowWriter final : public RecordOutput {
 public:
  RowWriter(RowFormat& format, DosFile& file, std::uint64_t size, const FieldTable& table,
            const std::string& shown, const std::atomic<bool>* interrupted);

  void open() override;
  void write(std::vector<std::string_view>& values) override {
    format_.row(values, pending_);
    if (pending_.size() >= kBatchBytes) flush();
  }
  // The end of the output, written.
  void finish();
  // Throws the interruption when it was asked for.
  void check_interrupted() const;

 private:
  void flush();

  RowFormat& format_;
  DosFile& file_;
  std::uint64_t size_;
  const FieldTable& table_;
  const std::string& shown_;
  const std::atomic<bool>* interrupted_;
  std::uint64_t at_ = 0;
  std::string pending_;
};

}  // namespace mergeloom
