// The converter's header reading on an arbitrary header file in the in-memory disk, against a
// plain model of the reading rules: the same fields, lengths and chunk plan, or the same failure
// at the same line; the header file closed afterwards; and a run whose disk fails once, resumed
// as the error dialogs resume it, ends the same. The host's reader of a database (batch,
// --info) reads the same fields, or fails with the dialog's error or its own rules.
//
// Input: one byte choosing a disk call that fails (0: none) and its error, then the header.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "database_list.h"
#include "database_reader.h"
#include "disk_resuming_steps.h"
#include "dos_error.h"
#include "drives.h"
#include "fake_storage.h"
#include "fuzz_check.h"
#include "header.h"
#include "host_names.h"
#include "mergeloom_model.h"

namespace {

constexpr int kHostErrors[] = {EIO, ENOSPC, EROFS, ENOENT, EACCES, ENXIO, EMFILE, ENOTDIR};

struct Outcome {
  mergeloom::FieldTable table;
  mergeloom::ChunkPlan plan;
  std::optional<int> error;
  int error_line = 0;
};

Outcome read(const std::string& header, std::uint64_t failing_call, int host_error) {
  mergeloom::FakeStorage storage;
  mergeloom::Drives drives(storage);
  storage.put_file("T.HDR", header);
  if (failing_call != 0) storage.fail_call(failing_call, host_error);
  fuzz_support::DiskResumingSteps steps;
  Outcome outcome;
  try {
    mergeloom::read_header(steps, drives, "A:t.hdr", outcome.table, outcome.plan);
  } catch (const mergeloom::DosError& error) {
    outcome.error = error.number;
    outcome.error_line = steps.last_line();
  }
  FUZZ_CHECK(storage.open_handles() == 0);
  return outcome;
}

void check_against_model(const Outcome& got, const std::string& header) {
  const mergeloom_model::Header expected = mergeloom_model::read_header(header);
  FUZZ_CHECK(got.error == expected.error);
  if (got.error) {
    FUZZ_CHECK(got.error_line == expected.error_line);
    return;
  }
  FUZZ_CHECK(got.table.fields.size() == expected.fields.size());
  long long sum = 0;
  for (std::size_t i = 0; i < expected.fields.size(); ++i) {
    FUZZ_CHECK(got.table.fields[i].name == expected.fields[i].name);
    FUZZ_CHECK(got.table.fields[i].length == expected.fields[i].length);
    sum += expected.fields[i].length;
  }
  FUZZ_CHECK(got.plan.current == expected.current);
  for (int k = 0; k < mergeloom::kMaxChunks; ++k) {
    FUZZ_CHECK(got.plan.length[k] == expected.chunks[k]);
  }
  FUZZ_CHECK(got.plan.total == sum);
}

void check_host_reading(const std::string& header) {
  const mergeloom_model::Header expected = mergeloom_model::read_header(header);
  mergeloom::FakeStorage storage;
  storage.put_file("T.HDR", header);
  mergeloom::ListedNames names(storage);
  mergeloom::DatabaseReader reader(storage, names, mergeloom::database_name("t"),
                                   mergeloom::default_code_page());
  mergeloom::FieldTable table;
  mergeloom::ChunkPlan plan;
  std::string failure;
  try {
    reader.read_header(table, plan);
  } catch (const mergeloom::DatabaseFailure& failed) {
    FUZZ_CHECK(failed.path == "T.HDR");
    failure = failed.message;
  }
  FUZZ_CHECK(storage.open_handles() == 0);
  if (expected.error) {
    const std::string number = "(error " + std::to_string(*expected.error) + ")";
    FUZZ_CHECK(failure.find(number) != std::string::npos);
    return;
  }
  FUZZ_CHECK(failure == mergeloom_model::host_reading_failure(expected));
  if (failure.empty()) FUZZ_CHECK(table.fields.size() == expected.fields.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint64_t failing_call = data[0] & 0x1f;
  const int host_error = kHostErrors[(data[0] >> 5) % std::size(kHostErrors)];
  const std::string header(reinterpret_cast<const char*>(data + 1), size - 1);

  const Outcome clean = read(header, 0, 0);
  check_against_model(clean, header);
  check_host_reading(header);
  if (failing_call != 0) {
    const Outcome resumed = read(header, failing_call, host_error);
    FUZZ_CHECK(resumed.error == clean.error);
    if (!clean.error) {
      FUZZ_CHECK(resumed.table.fields.size() == clean.table.fields.size());
      for (std::size_t i = 0; i < clean.table.fields.size(); ++i) {
        FUZZ_CHECK(resumed.table.fields[i].name == clean.table.fields[i].name);
        FUZZ_CHECK(resumed.table.fields[i].length == clean.table.fields[i].length);
      }
      FUZZ_CHECK(resumed.plan.length == clean.plan.length &&
                 resumed.plan.total == clean.plan.total);
    }
  }
  return 0;
}
