#include "convert.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "ascii.h"
#include "console.h"
#include "dos_error.h"
#include "line_numbers.h"
#include "screen.h"
#include "steps.h"

namespace mergeloom {

namespace {

constexpr long long kMaxRecordLength = 32767;
constexpr std::uint64_t kMaxRecordNumber = 32767;
constexpr std::uint64_t kRecordAreaLimit = 8388608;  // a record must start below this byte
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

void read_record(DosFile& data, std::uint64_t number, std::vector<unsigned char>& record) {
  if (number > kMaxRecordNumber) throw DosError{kOverflow};
  const std::uint64_t start = (number - 1) * record.size();
  if (start >= kRecordAreaLimit) throw DosError{kIllegalFunctionCall};
  const std::size_t got = data.read_at(start, record.data(), record.size());
  std::fill(record.begin() + static_cast<std::ptrdiff_t>(got), record.end(), 0);
}

// The characters of chunk `k` from position `p` (counted from 1), `length` of them, or fewer
// where the chunk ends; only what lies inside the chunk is taken, so a negative length or a
// position moved before the chunk's start by one never reaches outside the record.
std::string_view chunk_characters(const ChunkMap& map, const std::vector<unsigned char>& record,
                                  int k, long long p, long long length) {
  if (k >= kMaxChunks) return {};
  const long long first = std::max(p, 1LL);
  const long long last = std::min(p + length - 1, map.length[k]);
  if (last < first) return {};
  const auto* start = record.data() + map.offset[k] + (first - 1);
  return {reinterpret_cast<const char*>(start), static_cast<std::size_t>(last - first + 1)};
}

// Lines 2070-2130: fields are cut by chunk and position, a field opening the next chunk exactly
// as in the chunk plan.
void cut_fields(const FieldTable& table, const ChunkMap& map,
                const std::vector<unsigned char>& record, std::vector<std::string_view>& values) {
  long long p = 1;
  int k = 0;
  for (std::size_t i = 0; i < table.fields.size(); ++i) {
    const long long length = table.fields[i].length;
    if ((p - 1) + length > kChunkCapacity) {
      p = 1;
      ++k;
    }
    values[i] = chunk_characters(map, record, k, p, length);
    p += length;
  }
}

// Every byte is one cell; only the screen's own wrap moves the cursor within the field.
void echo(Screen& screen, Console& console, std::string_view value) {
  screen.put_chars(value);
  screen.line_end();
  console.screen_changed();
}

// The dialog's output: the merge file, every field echoed on the screen before it is written.
class MergeOutput final : public RecordOutput {
 public:
  MergeOutput(StepRunner& steps, Screen& screen, Console& console, Drives& drives,
              const std::string& output_path, std::optional<MergeFile>& merge)
      : steps_(steps),
        screen_(screen),
        console_(console),
        drives_(drives),
        output_path_(output_path),
        merge_(merge) {}

  void open() override { merge_ = MergeFile::open_for_append(drives_, output_path_); }
  void write(std::vector<std::string_view>& values) override {
    write_record(steps_, screen_, console_, *merge_, values);
  }

 private:
  StepRunner& steps_;
  Screen& screen_;
  Console& console_;
  Drives& drives_;
  const std::string& output_path_;
  std::optional<MergeFile>& merge_;
};

}  // namespace

void trim_trailing_blanks(std::string_view& value) {
  while (!value.empty() && static_cast<unsigned char>(value.back()) == ascii::kBlank) {
    value.remove_suffix(1);
  }
}

void OpenFiles::close_for_reentry() {
  if (data) data->close();
  data.reset();
}

void write_record(StepRunner& steps, Screen& screen, Console& console, MergeFile& merge,
                  std::vector<std::string_view>& values) {
  for (std::string_view& value : values) {
    trim_trailing_blanks(value);
    steps.run(line::kEchoField, [&] { echo(screen, console, value); });
    steps.run(line::kAppendField,
              [&] { merge.append(value, std::string_view(kFieldEnd, sizeof kFieldEnd)); });
  }
  steps.run(line::kAppendRecordMark,
            [&] { merge.append(std::string_view(kRecordEnd, sizeof kRecordEnd)); });
}

void convert_records(StepRunner& steps, Screen& screen, Console& console, Drives& drives,
                     const std::string& data_path, const std::string& output_path,
                     const FieldTable& table, const ChunkPlan& plan, OpenFiles& files) {
  MergeOutput output(steps, screen, console, drives, output_path, files.merge);
  convert_records(steps, drives, data_path, table, plan, files.data, output);
}

std::uint64_t convert_records(StepRunner& steps, Drives& drives, const std::string& data_path,
                              const FieldTable& table, const ChunkPlan& plan,
                              std::optional<DosFile>& data, RecordOutput& output) {
  const long long record_length = plan.total + 1;
  steps.run(line::kOpenDataFile, [&] {
    if (record_length > kMaxRecordLength) throw DosError{kOverflow};
    data = drives.open_existing(data_path);
  });
  ChunkMap map;
  steps.run(line::kMapChunks, [&] { map = map_chunks(plan, record_length); });
  steps.run(line::kOpenMergeFile, [&] { output.open(); });
  std::uint64_t count = 0;
  steps.run(line::kCountRecords,
            [&] { count = data->size() / static_cast<std::uint64_t>(record_length); });

  std::vector<unsigned char> record(static_cast<std::size_t>(record_length));
  std::vector<std::string_view> values(table.fields.size());
  std::uint64_t written = 0;
  for (std::uint64_t j = 1; j <= count; ++j) {
    steps.run(line::kReadRecord, [&] { read_record(*data, j, record); });
    cut_fields(table, map, record, values);
    bool stop = false;
    steps.run(line::kBackslashStop,
              [&] { stop = map.length[0] > 0 && record[0] == kStopCharacter; });
    if (stop) break;
    output.write(values);
    ++written;
  }
  return written;
}

}  // namespace mergeloom
