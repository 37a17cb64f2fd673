// The record conversion and the merge-file writer on an arbitrary header, data file and old
// merge file in the in-memory disk. The merge file must be exactly what the models give: its
// old bytes kept up to where output continues, every record's fields read back trimmed from
// their places in the record, the end-of-file mark, whole 128-byte blocks; batch's block writer
// with a clean end gives the same file with marks after the end mark. A run whose disk
// fails once, resumed as the error dialogs resume it, must leave the same merge file.
//
// Input: the header (fields of chosen lengths, or arbitrary bytes), perhaps an old merge file,
// perhaps a disk call that fails once, then the data file.
#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert.h"
#include "disk_resuming_steps.h"
#include "dos_error.h"
#include "drives.h"
#include "fake_console.h"
#include "fake_storage.h"
#include "field_echo.h"
#include "fuzz_check.h"
#include "header.h"
#include "line_numbers.h"
#include "merge_file.h"
#include "merge_format.h"
#include "mergeloom_model.h"
#include "screen.h"

namespace {

constexpr int kHostErrors[] = {EIO, ENOSPC, EROFS, ENOENT, EACCES, ENXIO, EMFILE, EDQUOT};
constexpr char kMergePath[] = "out/T.WP";

struct Outcome {
  std::optional<int> error;
  int error_line = 0;
  bool merge_exists = false;
  std::string merge;
};

struct Disk {
  std::string header;
  std::string data;
  std::optional<std::string> old_merge;
};

Outcome convert(const Disk& disk, std::uint64_t failing_call, int host_error) {
  mergeloom::FakeStorage storage;
  mergeloom::Drives drives(storage);
  storage.add_directory("out");
  drives.map_drive('B', "out");
  storage.put_file("T.HDR", disk.header);
  storage.put_file("T.DTA", disk.data);
  if (disk.old_merge) storage.put_file(kMergePath, *disk.old_merge);
  if (failing_call != 0) storage.fail_call(failing_call, host_error);

  fuzz_support::DiskResumingSteps steps;
  mergeloom::Screen screen;
  mergeloom::FakeConsole console(screen);
  Outcome outcome;
  {
    mergeloom::FieldTable table;
    mergeloom::ChunkPlan plan;
    mergeloom::OpenFiles files;
    try {
      mergeloom::read_header(steps, drives, "A:T.HDR", table, plan);
      mergeloom::FieldEcho echo(screen, console);
      mergeloom::convert_records(steps, echo, drives, "A:T.DTA", "B:T.WP", table, plan, files);
      steps.run(mergeloom::line::kEndProgram, [&] {
        if (files.data && files.data->is_open()) files.data->close();
        if (files.merge && files.merge->is_open()) files.merge->close();
      });
    } catch (const mergeloom::DosError& error) {
      outcome.error = error.number;
      outcome.error_line = steps.last_line();
    }
    FUZZ_CHECK(screen.row() >= 1 && screen.row() <= mergeloom::kScreenRows);
    FUZZ_CHECK(screen.column() >= 1 && screen.column() <= mergeloom::kScreenColumns);
  }
  FUZZ_CHECK(storage.open_handles() == 0);
  outcome.merge_exists = storage.has_file(kMergePath);
  outcome.merge = storage.file(kMergePath);
  return outcome;
}

std::string structured_header(FuzzedDataProvider& input) {
  std::string header;
  const int fields = input.ConsumeIntegralInRange(0, 14);
  for (int i = 1; i <= fields; ++i) {
    long long length = input.ConsumeIntegralInRange(0, 40);
    switch (input.ConsumeIntegralInRange(0, 7)) {
      case 0:
        length = input.ConsumeIntegralInRange(41, 300);
        break;
      case 1:
        length = input.ConsumeIntegralInRange(-3, -1);
        break;
      case 2:
        length = input.ConsumeIntegralInRange(250, 256);
        break;
      default:
        break;
    }
    header += "F" + std::to_string(i) + "\r\n" + std::to_string(length) + "\r\n";
  }
  return header;
}

// Batch's merge file with a clean end, from the same old file and records: the model's file with
// marks after the end mark.
void check_clean_end(const std::string& old, const std::vector<std::vector<std::string>>& records) {
  mergeloom::BlockPosition start;
  if (!old.empty()) {
    const std::size_t last = (old.size() - 1) / mergeloom::kBlockSize * mergeloom::kBlockSize;
    start = mergeloom::append_position(
        old.size(), reinterpret_cast<const unsigned char*>(old.data() + last), old.size() - last);
  }
  mergeloom::MergeBlocks blocks(start, mergeloom::FinalBlock::kMarksToTheEnd);
  std::string out = old.substr(0, static_cast<std::size_t>(blocks.first_offset()));
  for (const std::vector<std::string>& record : records) {
    const std::vector<std::string_view> values(record.begin(), record.end());
    blocks.put_record(values, out);
  }
  blocks.finish(out);
  FUZZ_CHECK(out ==
             mergeloom_model::merge_file_after(old, mergeloom_model::record_bytes(records), true));
}

void check_against_model(const Disk& disk, const Outcome& got) {
  using namespace mergeloom_model;
  const Header header = read_header(disk.header);
  std::optional<int> error = header.error;
  int error_line = header.error_line;
  const long long record_length = total_length(header) + 1;
  bool negative = false;
  for (const Field& field : header.fields) negative = negative || field.length < 0;
  if (!error && record_length > 32767) {
    error = 6;
    error_line = 2010;
  } else if (!error) {
    for (long long chunk : header.chunks) {
      if (chunk < 0 && !error) {
        error = 5;
        error_line = 2020;
      }
    }
    if (!error && record_length < 1) {
      error = 5;
      error_line = 2020;
    }
  }
  FUZZ_CHECK(got.error == error);
  if (error) {
    FUZZ_CHECK(got.error_line == error_line);
    // Nothing is written before the merge file is opened.
    FUZZ_CHECK(got.merge_exists == disk.old_merge.has_value());
    if (disk.old_merge) FUZZ_CHECK(got.merge == *disk.old_merge);
    return;
  }
  FUZZ_CHECK(got.merge.size() % kBlock == 0);
  if (negative) return;  // a negative length cuts its fields by the chunks: no simple model
  const std::string old = disk.old_merge.value_or("");
  FUZZ_CHECK(got.merge == merge_file_after(old, converted_records(header, disk.data)));
  check_clean_end(old, converted_values(header, disk.data));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  Disk disk;
  disk.header =
      input.ConsumeBool() ? structured_header(input) : input.ConsumeRandomLengthString(600);
  if (input.ConsumeBool()) disk.old_merge = input.ConsumeRandomLengthString(400);
  const std::uint64_t failing_call = input.ConsumeBool() ? input.ConsumeIntegralInRange(1, 80) : 0;
  const int host_error = input.PickValueInArray(kHostErrors);
  disk.data = input.ConsumeRemainingBytesAsString();
  // At most 32767 records even when a record is one byte: the record number's limit is a test
  // of its own.
  if (disk.data.size() > 32767) disk.data.resize(32767);

  const Outcome clean = convert(disk, 0, 0);
  check_against_model(disk, clean);
  if (failing_call != 0) {
    const Outcome resumed = convert(disk, failing_call, host_error);
    FUZZ_CHECK(resumed.error == clean.error);
    FUZZ_CHECK(resumed.merge_exists == clean.merge_exists && resumed.merge == clean.merge);
  }
  return 0;
}
