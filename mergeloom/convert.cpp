#include "convert.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "ascii.h"
#include "dos_error.h"
#include "line_numbers.h"
#include "record_reader.h"
#include "steps.h"
#include "trailing_blanks.h"

namespace mergeloom {

namespace {

constexpr long long kMaxRecordLength = 32767;
constexpr unsigned char kStopCharacter = '\\';
constexpr char kFieldEnd[] = {static_cast<char>(kFieldMark), static_cast<char>(kLineFeed)};
constexpr char kRecordEnd[] = {static_cast<char>(kRecordMark), static_cast<char>(kLineFeed)};

// Where each record chunk lies in the record buffer.
struct ChunkMap {
  std::array<long long, kMaxChunks> offset{};
  std::array<long long, kMaxChunks> length{};
};

// Every chunk of the plan is mapped, one after another from the start of the record.
ChunkMap map_chunks(const ChunkPlan& plan, long long record_length) {
  if (record_length < 1) throw DosError{kIllegalFunctionCall};
  ChunkMap map;
  long long offset = 0;
  for (int k = 0; k < kMaxChunks; ++k) {
    if (plan.length[k] < 0) throw DosError{kIllegalFunctionCall};
    map.offset[k] = offset;
    map.length[k] = plan.length[k];
    offset += plan.length[k];
  }
  if (offset > record_length) throw DosError{kFieldOverflow};
  return map;
}

// Where a field's characters lie in the record: `length` bytes from `offset`.
struct FieldSlice {
  std::size_t offset = 0;
  std::size_t length = 0;
};

// The characters of chunk `k` from position `p` (counted from 1), `length` of them, or fewer
// where the chunk ends; only what lies inside the chunk is taken, so a negative length or a
// position moved before the chunk's start by one never reaches outside the record.
FieldSlice chunk_characters(const ChunkMap& map, int k, long long p, long long length) {
  if (k >= kMaxChunks) return {};
  const long long first = std::max(p, 1LL);
  const long long last = std::min(p + length - 1, map.length[k]);
  if (last < first) return {};
  return {static_cast<std::size_t>(map.offset[k] + (first - 1)),
          static_cast<std::size_t>(last - first + 1)};
}

// Where each field is cut from a record: fields are cut by chunk and position, a field opening the
// next chunk exactly as in the chunk plan. The same for every record, so worked out once.
std::vector<FieldSlice> field_slices(const FieldTable& table, const ChunkMap& map) {
  std::vector<FieldSlice> slices(table.fields.size());
  long long p = 1;
  int k = 0;
  for (std::size_t i = 0; i < table.fields.size(); ++i) {
    const long long length = table.fields[i].length;
    if ((p - 1) + length > kChunkCapacity) {
      p = 1;
      ++k;
    }
    slices[i] = chunk_characters(map, k, p, length);
    p += length;
  }
  return slices;
}

void cut_fields(const std::vector<FieldSlice>& slices, const unsigned char* record,
                std::vector<std::string_view>& values) {
  const char* bytes = reinterpret_cast<const char*>(record);
  for (std::size_t i = 0; i < slices.size(); ++i) {
    values[i] = std::string_view(bytes + slices[i].offset, slices[i].length);
  }
}

// The records one after another, each read (line 2080), tested for the backslash stop (line
// 2140) and written, up to the last whole record or the stop. With an output whose file gathers its
// blocks, the records go in batches of blocks, a speed trick (one write per batch): a batch is
// written before a new window of the data file is read, before a record is read alone, at the
// end, and whenever it is full. Each batch begins at a checkpoint; when its write fails, the
// loop rewinds there and converts the same records again one at a time up to where the batch
// ended, so that the failure is raised at the step whose byte filled the block it failed at,
// with the screen as it stood then.
class RecordLoop {
 public:
  RecordLoop(StepRunner& steps, DosFile& data, RecordOutput& output, const FieldTable& table,
             const ChunkMap& map, std::uint64_t count, std::size_t record_length,
             std::size_t batch_bytes, RecordLimits limits)
      : steps_(steps),
        data_(data),
        output_(output),
        map_(map),
        count_(count),
        batch_blocks_(std::max<std::size_t>(1, batch_bytes / kBlockSize)),
        blocks_(batch_blocks_ > 1 ? output.gathering() : nullptr),
        reader_(record_length, batch_bytes, limits),
        slices_(field_slices(table, map)),
        values_(table.fields.size()) {}

  // Returns the number of records written.
  std::uint64_t run();

 private:
  // Converts record j; returns false when its first character ends the conversion.
  bool convert(std::uint64_t j);
  bool in_batch() const { return blocks_ != nullptr && blocks_->gathering(); }
  void checkpoint(std::uint64_t j);
  // Writes the batch that ends before record `j`. When that fails: rewinds to its checkpoint (`j`
  // then names the record there) and returns false.
  bool write_batch(std::uint64_t& j);

  StepRunner& steps_;
  DosFile& data_;
  RecordOutput& output_;
  const ChunkMap& map_;
  std::uint64_t count_;
  std::size_t batch_blocks_;
  GatheringFile* blocks_;  // none: record by record
  RecordReader reader_;
  std::vector<FieldSlice> slices_;
  std::vector<std::string_view> values_;
  std::uint64_t written_ = 0;
  struct Checkpoint {
    std::uint64_t record = 1;   // the record the batch begins at
    std::uint64_t written = 0;  // and the records written before it
  };
  Checkpoint checkpoint_;
  std::uint64_t alone_until_ = 1;  // after a rewind: one at a time up to this record
};

std::uint64_t RecordLoop::run() {
  std::uint64_t j = 1;
  bool stopped = false;
  for (;;) {
    const bool finished = stopped || j > count_;
    if (in_batch() && (finished || !reader_.holds(j))) {
      if (!write_batch(j)) {
        stopped = false;
        continue;
      }
      blocks_->stop_gathering();
    }
    if (finished) return written_;
    const bool in_window = reader_.prepare(data_, j, count_);
    if (in_window && blocks_ != nullptr && !in_batch() && j >= alone_until_) checkpoint(j);
    if (!convert(j)) {
      stopped = true;
      continue;
    }
    ++j;
    if (in_batch() && blocks_->kept_blocks() >= batch_blocks_) {
      if (!write_batch(j)) continue;
      checkpoint(j);
    }
  }
}

bool RecordLoop::convert(std::uint64_t j) {
  const unsigned char* record = nullptr;
  steps_.run(line::kReadRecord, [&] { record = reader_.record(data_, j); });
  cut_fields(slices_, record, values_);
  bool stop = false;
  steps_.run(line::kBackslashStop,
             [&] { stop = map_.length[0] > 0 && record[0] == kStopCharacter; });
  if (stop) return false;
  output_.write(values_);
  ++written_;
  return true;
}

void RecordLoop::checkpoint(std::uint64_t j) {
  if (!blocks_->gathering()) blocks_->start_gathering(batch_blocks_);
  checkpoint_ = {j, written_};
  output_.checkpoint();
}

bool RecordLoop::write_batch(std::uint64_t& j) {
  if (blocks_->write_kept() == 0) return true;
  blocks_->hand_over_again();
  output_.rewind();
  alone_until_ = j;
  j = checkpoint_.record;
  written_ = checkpoint_.written;
  return false;
}

}  // namespace

MergeOutput::MergeOutput(StepRunner& steps, FieldReport& report, Drives& drives,
                         const std::string& output_path, std::optional<MergeFile>& merge)
    : steps_(steps), report_(report), drives_(drives), output_path_(output_path), merge_(merge) {}

void MergeOutput::open() {
  merge_ = MergeFile::open_for_append(drives_, output_path_);
}

void MergeOutput::write(std::vector<std::string_view>& values) {
  write_record(steps_, report_, *merge_, values);
}

GatheringFile* MergeOutput::gathering() {
  return &merge_->blocks();
}

void MergeOutput::checkpoint() {
  place_ = merge_->position();
  report_.mark();
}

void MergeOutput::rewind() {
  merge_->go_back_to(place_);
  report_.back_to_mark();
}

void OpenFiles::close_for_reentry() {
  if (data) data->close();
  data.reset();
}

void write_record(StepRunner& steps, FieldReport& report, MergeFile& merge,
                  std::vector<std::string_view>& values) {
  // A speed trick: while the merge file gathers its blocks an append cannot fail, and a report
  // never can: the steps are then called directly, when the runner allows it.
  if (merge.blocks().gathering() && steps.passes_steps_that_cannot_fail()) {
    for (std::string_view& value : values) {
      trim_trailing_blanks(value);
      report.field(value);
      merge.append(value, std::string_view(kFieldEnd, sizeof kFieldEnd));
    }
    merge.append(std::string_view(kRecordEnd, sizeof kRecordEnd));
    return;
  }
  for (std::string_view& value : values) {
    trim_trailing_blanks(value);
    steps.run(line::kEchoField, [&] { report.field(value); });
    steps.run(line::kAppendField,
              [&] { merge.append(value, std::string_view(kFieldEnd, sizeof kFieldEnd)); });
  }
  steps.run(line::kAppendRecordMark,
            [&] { merge.append(std::string_view(kRecordEnd, sizeof kRecordEnd)); });
}

void convert_records(StepRunner& steps, FieldReport& report, Drives& drives,
                     const std::string& data_path, const std::string& output_path,
                     const FieldTable& table, const ChunkPlan& plan, OpenFiles& files,
                     std::size_t batch_bytes) {
  MergeOutput output(steps, report, drives, output_path, files.merge);
  convert_records(steps, drives, data_path, table, plan, files.data, output, batch_bytes);
}

std::uint64_t convert_records(StepRunner& steps, Drives& drives, const std::string& data_path,
                              const FieldTable& table, const ChunkPlan& plan,
                              std::optional<DosFile>& data, RecordOutput& output,
                              std::size_t batch_bytes) {
  const long long record_length = plan.total + 1;
  steps.run(line::kOpenDataFile, [&] {
    if (record_length > kMaxRecordLength) throw DosError{kOverflow};
    data = drives.open_existing(data_path);
  });
  return convert_open_records(steps, *data, table, plan, output, batch_bytes);
}

std::uint64_t convert_open_records(StepRunner& steps, DosFile& data, const FieldTable& table,
                                   const ChunkPlan& plan, RecordOutput& output,
                                   std::size_t batch_bytes, RecordLimits limits) {
  const long long record_length = plan.total + 1;
  ChunkMap map;
  steps.run(line::kMapChunks, [&] { map = map_chunks(plan, record_length); });
  steps.run(line::kOpenMergeFile, [&] { output.open(); });
  std::uint64_t count = 0;
  steps.run(line::kCountRecords,
            [&] { count = data.size() / static_cast<std::uint64_t>(record_length); });

  return RecordLoop(steps, data, output, table, map, count, static_cast<std::size_t>(record_length),
                    batch_bytes, limits)
      .run();
}

}  // namespace mergeloom
