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

// The formatters of the merge file's records in 128-byte blocks and of rows of CSV in the
// request's style and code page.
std::unique_ptr<RowFormat> make_merge_rows(const BatchRequest& request);
std::unique_ptr<RowFormat> make_csv_rows(const BatchRequest& request);

// The first line of a file of `size` bytes, without its line end (LF, or CR LF).
std::string first_line(DosFile& file, std::uint64_t size);

// Where the bytes of a batch conversion go, in order. Every failure is thrown as BatchFailure.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // The output as it stands before the first row, for the formatter to read: a file and the
  // bytes it holds (none for a new output).
  virtual DosFile& existing() = 0;
  virtual std::uint64_t existing_size() const = 0;
  // The first write goes at `offset` of the output.
  virtual void begin_at(std::uint64_t offset) = 0;
  // Writes `bytes` after what was written before.
  virtual void write(std::string_view bytes) = 0;
  // After the last write.
  virtual void close() {}
  // What an interruption leaves of the output, for its message.
  virtual const char* interrupted() const = 0;
};

// An output file: the bytes written at an offset, any earlier output read from the same file.
class FileSink final : public ByteSink {
 public:
  FileSink(DosFile& file, std::uint64_t size, const std::string& shown)
      : file_(file), size_(size), shown_(shown) {}

  DosFile& existing() override { return file_; }
  std::uint64_t existing_size() const override { return size_; }
  void begin_at(std::uint64_t offset) override { at_ = offset; }
  void write(std::string_view bytes) override;
  const char* interrupted() const override;

 private:
  DosFile& file_;
  std::uint64_t size_;
  const std::string& shown_;
  std::uint64_t at_ = 0;
};

// The output of a batch conversion: each record through the formatter, the bytes written to the
// sink a window (kBatchBytes) at a time. Before each write, a request to stop (`interrupted`)
// ends the database. Every failure is thrown as BatchFailure for `shown`.
class RowWriter final : public RecordOutput {
 public:
  RowWriter(RowFormat& format, ByteSink& sink, const FieldTable& table, const std::string& shown,
            const std::atomic<bool>* interrupted);

  void open() override;
  void write(std::vector<std::string_view>& values) override {
    format_.row(values, pending_);
    if (pending_.size() >= kBatchBytes) flush();
  }
  // The end of the output, written.
  void finish();

 private:
  void flush();

  RowFormat& format_;
  ByteSink& sink_;
  const FieldTable& table_;
  const std::string& shown_;
  const std::atomic<bool>* interrupted_;
  std::string pending_;
};

}  // namespace mergeloom
