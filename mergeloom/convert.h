#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drives.h"
#include "header.h"
#include "merge_file.h"
#include "record_reader.h"

namespace mergeloom {

class StepRunner;

// The files of the run that stay open from their opening in convert_records to the end of the
// program.
struct OpenFiles {
  std::optional<DosFile> data;
  std::optional<MergeFile> merge;

  // Before a re-entry at a prompt: closes the data file (writes nothing).
  void close_for_reentry();
};

// Whoever runs a conversion hears of every field on its way into the output; the conversion
// itself shows nothing.
class FieldReport {
 public:
  virtual ~FieldReport() = default;
  // A field's value without its trailing blanks, just before it is written.
  virtual void field(std::string_view value) = 0;
  // Where a batch of records begins, and back there when the batch's write failed: the same
  // fields are then reported again.
  virtual void mark() {}
  virtual void back_to_mark() {}
};

// Where convert_records puts the records it cuts out of the data file.
class RecordOutput {
 public:
  virtual ~RecordOutput() = default;
  // Line 2040: opens the output.
  virtual void open() = 0;
  // Writes one record's field values, as cut out of the record (trailing blanks included).
  virtual void write(std::vector<std::string_view>& values) = 0;

  // An output whose file can gather its blocks hands the record loop that file once it is open:
  // the loop writes the records in batches of blocks then (see GatheringFile). Without one,
  // each record is written as it comes.
  virtual GatheringFile* gathering() { return nullptr; }
  // Where a batch begins: the output keeps where it stands and what it has reported, and goes
  // back there when the batch's write failed, to take the same records again.
  virtual void checkpoint() {}
  virtual void rewind() {}
};

// How many bytes the data file is read in and the merge file written in at once: windows of
// whole records and batches of whole blocks of about this size (at least one record, at least
// one block). What the user sees and the merge file do not depend on it.
inline constexpr std::size_t kBatchBytes = 128 * 1024;
// One record per read and one block per write.
inline constexpr std::size_t kOneAtATime = 1;

// The merge file at `output_path`, opened into `merge`, every field reported before it is
// written; it takes the records in batches of blocks.
class MergeOutput final : public RecordOutput {
 public:
  MergeOutput(StepRunner& steps, FieldReport& report, Drives& drives,
              const std::string& output_path, std::optional<MergeFile>& merge);

  void open() override;
  void write(std::vector<std::string_view>& values) override;
  GatheringFile* gathering() override;
  void checkpoint() override;
  void rewind() override;

 private:
  StepRunner& steps_;
  FieldReport& report_;
  Drives& drives_;
  const std::string& output_path_;
  std::optional<MergeFile>& merge_;
  MergeFile::Position place_;
};

// The conversion, from the opening of the data file (line 2010) to its last record, with the
// records going to `output`: opens the data file into `data`, maps the
// chunks, opens the output, then cuts every whole record up to NR or the backslash stop and hands
// its values to the output. Returns the number of records written; the data file stays open.
std::uint64_t convert_records(StepRunner& steps, Drives& drives, const std::string& data_path,
                              const FieldTable& table, const ChunkPlan& plan,
                              std::optional<DosFile>& data, RecordOutput& output,
                              std::size_t batch_bytes = kBatchBytes);

// The same from the data file opened already (and its record length checked): maps the chunks,
// opens the output and converts every record, within the DOS limits unless told otherwise.
std::uint64_t convert_open_records(StepRunner& steps, DosFile& data, const FieldTable& table,
                                   const ChunkPlan& plan, RecordOutput& output,
                                   std::size_t batch_bytes = kBatchBytes,
                                   RecordLimits limits = RecordLimits::kDos);

// The dialog's conversion, from the opening of the data file (line 2010) to its last record:
// reads every whole record of the data file, cuts out its fields by the chunk
// plan, reports each trimmed field and appends it to the merge file. Returns with both files
// open in `files`. Every step runs through `steps` with its line number.
void convert_records(StepRunner& steps, FieldReport& report, Drives& drives,
                     const std::string& data_path, const std::string& output_path,
                     const FieldTable& table, const ChunkPlan& plan, OpenFiles& files,
                     std::size_t batch_bytes = kBatchBytes);

// One record into the merge file: trims the trailing blanks of every value in place, reports it
// (line 2230) and appends it with its field mark (line 2240); then the record mark (line 2260).
void write_record(StepRunner& steps, FieldReport& report, MergeFile& merge,
                  std::vector<std::string_view>& values);

}  // namespace mergeloom
