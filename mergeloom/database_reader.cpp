/*
 * Reads a database's header, then opens its data file and works out what a conversion leaves
 * behind in it. The calls build on each other: reading the header settles the name the data file
 * is looked up by, and opening the data file takes the stamp that the leftover counts and the
 * check for changes rely on. Errors from the storage layer arrive as DosError and are turned here
 * into a DatabaseFailure that carries the path as the user gave it and a text for the message
 * line.
 */
#include "database_reader.h"

#include <algorithm>
#include <cerrno>

#include "ascii.h"
#include "batch_failure.h"
#include "database_files.h"
#include "dos_error.h"
#include "host_names.h"
#include "line_numbers.h"
#include "steps.h"

namespace mergeloom {

namespace {

constexpr char kCurrentDirectory[] = ".";
constexpr unsigned char kStopCharacter = '\\';
constexpr std::size_t kScanBytes = 128 * 1024;
constexpr char kNoFields[] = "has no fields";
constexpr char kChanged[] = "changed while it was converted; ";
constexpr char kDirectoryNotFound[] = "its directory cannot be found";

// Runs each step once, noting the line of the step that failed.
class OnceSteps final : public StepRunner {
 public:
  void run(int line_number, StepRef step) override {
    // The error goes on unchanged. The noted line stays 0 when a failure comes from outside a
    // step, such as the lookup of the name, so it then matches no particular header line.
    try {
      step();
    } catch (const DosError&) {
      failed_line_ = line_number;
      throw;
    }
  }
  int failed_line() const { return failed_line_; }

 private:
  int failed_line_ = 0;
};

bool holds_negative_length(const ChunkPlan& plan) {
  return std::any_of(plan.length.begin(), plan.length.end(), [](long long n) { return n < 0; });
}

}  // namespace

std::string DatabaseFile::shown() const {
  return shown_path(given());
}

std::string counted(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

DatabaseReader::DatabaseReader(Storage& storage, ListedNames& names, const DatabaseName& database,
                               const CodePage& page)
    : storage_(storage), names_(names), page_(page), database_(database) {
  const std::string& prefix = database.directory;
  // An empty prefix becomes "." for opening files, while messages keep the empty one: ./SAMPLE.HDR
  // is opened, SAMPLE.HDR is shown.
  const std::string directory = prefix.empty() ? kCurrentDirectory : prefix;
  header_ = {directory, prefix, header_file(database)};
  // Provisional: built from the header's name before it was looked up, and built again once the
  // header is found.
  data_ = {directory, prefix, data_file(database, header_.name)};
}

std::string DatabaseReader::base_name() const {
  return header_.name.substr(0, header_.name.size() - std::string_view(kHeaderExtension).size());
}

void DatabaseReader::find(DatabaseFile& file) {
  const std::string found = names_.find(file.directory, file.name);
  // When nothing is found the built name stays, so that the open that follows fails with a name
  // the user recognizes.
  if (!found.empty()) file.name = found;
}

DosFile DatabaseReader::open_input(const DatabaseFile& file) {
  int handle = -1;
  const int error = storage_.open_for_reading(file.path(), handle);
  if (error == 0) return DosFile(storage_, handle, file.path());
  // The kind is asked for after the open has failed, to give a clearer message for a directory or
  // the like. A missing or regular file, or one whose kind cannot be told, gets the text of the
  // open's own error.
  EntryKind kind = EntryKind::kMissing;
  if (storage_.path_kind(file.path(), kind) == 0 && kind != EntryKind::kMissing &&
      kind != EntryKind::kRegular) {
    throw DatabaseFailure{file.given(),
                          std::string("is ") + entry_kind_text(kind) + ", not a file; not read"};
  }
  throw DatabaseFailure{file.given(), error_text(HostCall::kOpenExisting, error)};
}

void DatabaseReader::read_header(FieldTable& table, ChunkPlan& plan) {
  OnceSteps steps;
  try {
    find(header_);
    data_.name = data_file(database_, header_.name);
    DosFile file = open_input(header_);
    // Qualified because the member of the same name would hide the free function. A
    // DatabaseFailure from open_input is no DosError and passes the handler below untouched.
    mergeloom::read_header(steps, file, table, plan);
  } catch (const DosError& error) {
    header_failed(error, steps.failed_line(), table);
  }
  // One length below zero is enough to refuse the header, before any caller computes a record
  // length from the plan.
  if (holds_negative_length(plan)) {
    throw DatabaseFailure{header_.given(), error_text(kIllegalFunctionCall)};
  }
  if (table.fields.empty()) throw DatabaseFailure{header_.given(), kNoFields};
}

// What a failure of the header means for this database, beyond the error's name.
void DatabaseReader::header_failed(const DosError& error, int line_number,
                                   const FieldTable& table) {
  const int number = error.number;
  std::string detail;
  // The table holds what was read before the failure, so its last field is the one whose length is
  // missing. The subscript error has two meanings, told apart by the line of the step that raised
  // it: too many names, or else too many chunks.
  if (number == kInputPastEnd && line_number == line::kReadFieldLength && !table.fields.empty()) {
    detail =
        "the name \"" + shown_text(table.fields.back().name, page_) + "\" has no length after it";
  } else if (number == kSubscriptOutOfRange && line_number == line::kReadFieldName) {
    detail = "more than " + std::to_string(kMaxFields) + " fields";
  } else if (number == kSubscriptOutOfRange) {
    detail = "a record that needs more than " + std::to_string(kMaxChunks) + " chunks";
  } else if (number == kDiskNotReady) {
    detail = kDirectoryNotFound;
  }
  if (header_lf_alone()) detail += (detail.empty() ? "" : "; ") + std::string(kLfAloneDetail);
  throw DatabaseFailure{header_.given(), error_text(error, detail)};
}

bool DatabaseReader::header_lf_alone() {
  // Opens the header afresh, as this also runs after a failed read. Its own failures count as
  // false, so they do not replace the error being reported.
  try {
    DosFile file = open_input(header_);
    return holds_lf_alone(header_bytes(file));
  } catch (const DosError&) {
    return false;
  } catch (const DatabaseFailure&) {
    return false;
  }
}

void DatabaseReader::find_data() {
  try {
    find(data_);
  } catch (const DosError& error) {
    throw DatabaseFailure{data_.given(), error_text(error)};
  }
}

DosFile DatabaseReader::open_data() {
  DosFile data = open_input(data_);
  try {
    // The baseline for data_size, the leftover counts and check_unchanged, all of which need this
    // call first.
    stamp_ = data.stamp();
  } catch (const DosError& error) {
    throw data_failure(error);
  }
  return data;
}

DatabaseFailure DatabaseReader::data_failure(const DosError& error) const {
  return {data_.given(),
          error_text(error, error.number == kDiskNotReady ? kDirectoryNotFound : "")};
}

DatabaseFailure DatabaseReader::data_changed(std::string_view consequence) const {
  return {data_.given(), kChanged + std::string(consequence)};
}

void DatabaseReader::check_unchanged(DosFile& data, std::string_view consequence) {
  dostools::FileState now;
  try {
    now = data.stamp();
  } catch (const DosError& error) {
    throw data_failure(error);
  }
  if (now != stamp_) throw data_changed(consequence);
}

Leftovers DatabaseReader::leftovers_after(DosFile& data, long long record_length,
                                          std::uint64_t converted) {
  Leftovers found;
  const auto length = static_cast<std::uint64_t>(record_length);
  // The record length must be above zero. With 1025 bytes and records of 100 there are 10 whole
  // records and 25 bytes over; with 1001 bytes the single byte at offset 1000 is read to see
  // whether it is Ctrl-Z.
  found.whole_records = stamp_.size / length;
  found.bytes = stamp_.size % length;
  try {
    if (found.bytes == 1) {
      char last = 0;
      const std::size_t got = data.read_at(stamp_.size - 1, &last, 1);
      found.end_mark = got == 1 && static_cast<unsigned char>(last) == ascii::kCtrlZ;
    }
  } catch (const DosError& error) {
    throw DatabaseFailure{data_.given(), error_text(error)};
  }
  // Any shortfall is put down to a backslash: 7 converted out of 10 names record 8.
  if (converted < found.whole_records) found.backslash_record = converted + 1;
  return found;
}

Leftovers DatabaseReader::leftovers_of(DosFile& data, const ChunkPlan& plan) {
  const long long record_length = plan.total + 1;
  // Passing the whole count as converted leaves the backslash record unset; the scan below fills
  // it in, unless the first length is 0.
  Leftovers found = leftovers_after(data, record_length, stamp_.size / record_length);
  if (plan.length[0] > 0) {
    try {
      found.backslash_record = backslash_record(data, found.whole_records, record_length);
    } catch (const DosError& error) {
      throw DatabaseFailure{data_.given(), error_text(error)};
    }
  }
  return found;
}

std::optional<std::uint64_t> DatabaseReader::backslash_record(DosFile& data, std::uint64_t records,
                                                              long long record_length) {
  const auto length = static_cast<std::uint64_t>(record_length);
  // As many whole records as fit in the scan buffer, but at least one: records of 100 bytes are
  // read 1310 at a time, and one longer than the buffer by itself.
  const std::uint64_t window = std::max<std::uint64_t>(1, kScanBytes / length);
  std::string bytes;
  for (std::uint64_t first = 0; first < records; first += window) {
    const std::uint64_t count = std::min(window, records - first);
    bytes.resize(static_cast<std::size_t>(count * length));
    const std::size_t got = data.read_at(first * length, bytes.data(), bytes.size());
    // A read may return less than asked for, so a record is tested when its first byte arrived.
    // Records count from 1: the fifth of the second window above is 1310 + 4 + 1 = 1315.
    for (std::uint64_t j = 0; j < count && j * length < got; ++j) {
      if (static_cast<unsigned char>(bytes[static_cast<std::size_t>(j * length)]) ==
          kStopCharacter) {
        return first + j + 1;
      }
    }
  }
  return std::nullopt;
}

std::vector<std::string> leftover_warnings(const Leftovers& leftovers, long long record_length) {
  std::vector<std::string> found;
  const std::uint64_t left = leftovers.bytes;
  if (left != 0 && !leftovers.end_mark) {
    found.push_back(
        counted(left, "byte", "bytes") + " left over after the last whole record (" +
        counted(leftovers.whole_records, "record", "records") + " of " +
        std::to_string(record_length) +
        (left == 1 ? " bytes); it is not converted" : " bytes); they are not converted"));
  }
  // A backslash in the last whole record gives no warning, as no record follows it. At record 8 of
  // 10, two are reported as not converted.
  if (leftovers.backslash_record && *leftovers.backslash_record < leftovers.whole_records) {
    const std::uint64_t after = leftovers.whole_records - *leftovers.backslash_record;
    found.push_back("record " + std::to_string(*leftovers.backslash_record) +
                    " begins with a backslash, which ends the conversion; " +
                    counted(after, "record", "records") +
                    (after == 1 ? " after it is" : " after it are") + " not converted");
  }
  return found;
}

std::string unlisted_directory_message(int host_error) {
  return host_cause(host_error) + "; its databases cannot be listed";
}

}  // namespace mergeloom
