#include "batch.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ascii.h"
#include "batch_failure.h"
#include "batch_output.h"
#include "common_names.h"
#include "convert.h"
#include "database_files.h"
#include "database_list.h"
#include "dos_error.h"
#include "drives.h"
#include "exit_status.h"
#include "header.h"
#include "host_names.h"
#include "row_format.h"
#include "run.h"
#include "steps.h"
#include "storage.h"
#include "stream_output.h"

namespace mergeloom {

namespace {

constexpr char kProgram[] = "mergeloom: ";
constexpr char kCurrentDirectory[] = ".";

// Runs each step once; a step that fails lets its failure through.
class BatchSteps final : public StepRunner {
 public:
  void run(int, StepRef step) override { step(); }
};

std::string counted(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A file of the database in its host directory: its name as found on the disk (or as built
// when there is none) and its path as messages show it.
struct HostFile {
  std::string directory;
  std::string prefix;  // what messages show before the name: the directory as given
  std::string name;
  std::string path() const { return directory + "/" + name; }
  std::string shown() const { return shown_path(prefix + name); }
};

// What a database converted with: the line for standard output, and what it left behind.
struct Converted {
  std::string report;
  std::vector<std::string> warnings;  // each a line for standard error
  bool warned = false;                // also by a warning said for an earlier database
};

// One database: its header read, its records through the row format into the output.
class DatabaseRun {
 public:
  DatabaseRun(Storage& storage, const BatchRequest& request, const DatabaseName& database,
              OutputDirectory& output_dir, ListedNames& names,
              const std::atomic<bool>* interrupted);
  // Converts the database, or throws BatchFailure.
  Converted convert();
  // Converts the database to `out`, or throws BatchFailure.
  Converted convert_to(std::ostream& out);

 private:
  // The file as found on the disk, in any case of its name.
  void find(HostFile& file);
  DosFile open_input(const HostFile& file);
  void read_fields(FieldTable& table, ChunkPlan& plan);
  [[noreturn]] void header_failed(const DosError& error, const FieldTable& table,
                                  const ChunkPlan& plan);
  // Whether the header, read again after its failure, has line ends of LF alone.
  bool header_lf_alone();
  // The file found on the disk, or BatchFailure naming it.
  void find_or_fail(HostFile& file);
  // Every record of `data` through `writer`, or BatchFailure naming the data file.
  std::uint64_t write_records(const FieldTable& table, const ChunkPlan& plan, DosFile& data,
                              RecordOutput& writer);
  // The report of a database converted into `into`, and its warnings as lines.
  Converted converted(std::uint64_t records, const FieldTable& table, const std::string& into,
                      std::vector<std::string> warnings) const;
  // What the conversion left behind in the data file: bytes after the last whole record, records
  // after a backslash stop.
  std::vector<std::string> leftovers(DosFile& data, long long record_length, std::uint64_t records);
  void check_interrupted(const std::string& shown) const;

  Storage& storage_;
  const BatchRequest& request_;
  OutputDirectory& output_dir_;
  ListedNames& names_;  // of the run's directories, kept for the whole run
  const std::atomic<bool>* interrupted_;
  DatabaseName database_;
  std::string name_;
  HostFile header_;
  HostFile data_;
  HostFile output_;
  BatchSteps steps_;
};

DatabaseRun::DatabaseRun(Storage& storage, const BatchRequest& request,
                         const DatabaseName& database, OutputDirectory& output_dir,
                         ListedNames& names, const std::atomic<bool>* interrupted)
    : storage_(storage),
      request_(request),
      output_dir_(output_dir),
      names_(names),
      interrupted_(interrupted),
      database_(database) {
  const std::string& data_prefix = database.directory;
  name_ = database.name;
  const std::string data_dir = data_prefix.empty() ? kCurrentDirectory : data_prefix;
  header_ = {data_dir, data_prefix, header_file(database)};
  data_ = {data_dir, data_prefix, std::string()};  // named once the header is found
  const std::string& dir = request.output_dir;
  const std::string output_prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  const std::string output_name =
      name_ + (request.format == BatchRequest::Format::kCsv ? kCsvExtension : kMergeExtension);
  output_ = {output_dir.path, output_prefix, output_name};
}

void DatabaseRun::find(HostFile& file) {
  const std::string found = names_.find(file.directory, file.name);
  if (!found.empty()) file.name = found;
}

DosFile DatabaseRun::open_input(const HostFile& file) {
  int handle = -1;
  const int error = storage_.open_for_reading(file.path(), handle);
  if (error == 0) return DosFile(storage_, handle, file.path());
  EntryKind kind = EntryKind::kMissing;
  if (storage_.path_kind(file.path(), kind) == 0 && kind != EntryKind::kMissing &&
      kind != EntryKind::kRegular) {
    throw BatchFailure{file.shown(),
                       std::string("is ") + entry_kind_text(kind) + ", not a file; not read"};
  }
  throw BatchFailure{file.shown(), error_text(HostCall::kOpenExisting, error)};
}

void DatabaseRun::read_fields(FieldTable& table, ChunkPlan& plan) {
  try {
    find(header_);
    data_.name = data_file(database_, header_.name);
    DosFile file = open_input(header_);
    read_header(steps_, file, table, plan);
  } catch (const DosError& error) {
    header_failed(error, table, plan);
  }
  if (std::any_of(plan.length.begin(), plan.length.end(), [](long long n) { return n < 0; })) {
    throw BatchFailure{header_.shown(), error_text(kIllegalFunctionCall)};
  }
}

// What a failure of the header means for this database, beyond the error's name.
void DatabaseRun::header_failed(const DosError& error, const FieldTable& table,
                                const ChunkPlan& plan) {
  const int number = error.number;
  std::string detail;
  if (number == kInputPastEnd && !table.fields.empty()) {
    detail = "the name \"" + shown_text(table.fields.back().name, *request_.code_page) +
             "\" has no length after it";
  } else if (number == kSubscriptOutOfRange) {
    // The 201st name is refused with every field before it placed in its chunk.
    long long fields = 0;
    long long placed = 0;
    for (const Field& field : table.fields) fields += field.length;
    for (int k = 0; k <= plan.current && k < kMaxChunks; ++k) placed += plan.length[k];
    detail = table.fields.size() >= static_cast<std::size_t>(kMaxFields) && fields == placed
                 ? "more than " + std::to_string(kMaxFields) + " fields"
                 : "a record that needs more than " + std::to_string(kMaxChunks) + " chunks";
  } else if (number == kDiskNotReady) {
    detail = "its directory cannot be found";
  }
  if (header_lf_alone()) detail += (detail.empty() ? "" : "; ") + std::string(kLfAloneDetail);
  throw BatchFailure{header_.shown(), error_text(error, detail)};
}

bool DatabaseRun::header_lf_alone() {
  try {
    DosFile file = open_input(header_);
    return holds_lf_alone(header_bytes(file));
  } catch (const DosError&) {
    return false;
  } catch (const BatchFailure&) {
    return false;
  }
}

void DatabaseRun::check_interrupted(const std::string& shown) const {
  if (interrupted_ != nullptr && interrupted_->load(std::memory_order_relaxed)) {
    throw BatchFailure{shown, "interrupted; the output is left as it was", true};
  }
}

void DatabaseRun::find_or_fail(HostFile& file) {
  try {
    find(file);
  } catch (const DosError& error) {
    throw BatchFailure{file.shown(), error_text(error)};
  }
}

std::uint64_t DatabaseRun::write_records(const FieldTable& table, const ChunkPlan& plan,
                                         DosFile& data, RecordOutput& writer) {
  try {
    return convert_open_records(steps_, data, table, plan, writer, kBatchBytes,
                                RecordLimits::kNone);
  } catch (const DosError& error) {
    const char* detail = error.number == kDiskNotReady ? "its directory cannot be found" : "";
    throw BatchFailure{data_.shown(), error_text(error, detail)};
  }
}

Converted DatabaseRun::converted(std::uint64_t records, const FieldTable& table,
                                 const std::string& into, std::vector<std::string> warnings) const {
  for (std::string& warning : warnings) warning = data_.shown() + ": warning: " + warning;
  return {header_.shown() + ": " + counted(records, "record", "records") + " of " +
              counted(table.fields.size(), "field", "fields") + " into " + into,
          std::move(warnings)};
}

// The output is named after the header as found on the disk.
Converted DatabaseRun::convert() {
  FieldTable table;
  ChunkPlan plan;
  read_fields(table, plan);
  const std::string base =
      header_.name.substr(0, header_.name.size() - std::string_view(kHeaderExtension).size());
  output_.name =
      base + (request_.format == BatchRequest::Format::kCsv ? kCsvExtension : kMergeExtension);
  find_or_fail(data_);
  find_or_fail(output_);
  check_interrupted(output_.shown());
  BatchOutput output(storage_, output_dir_, output_.name, output_.shown(), request_.existing);
  std::uint64_t records = 0;
  std::vector<std::string> warnings;
  try {
    output.open();
    DosFile data = open_input(data_);
    const std::unique_ptr<RowFormat> format = make_row_format(request_);
    RowWriter writer(*format, output.file(), output.size(), table, output.shown(), interrupted_);
    records = write_records(table, plan, data, writer);
    writer.finish();
    warnings = leftovers(data, plan.total + 1, records);
    output.take_attributes();
    const std::vector<std::string> output_warnings = output.every_warning();
    if (request_.strict && (!warnings.empty() || !output_warnings.empty())) {
      std::string all;
      for (const std::string& warning : warnings) all += warning + "; ";
      for (const std::string& warning : output_warnings) all += warning + "; ";
      throw BatchFailure{warnings.empty() ? output_.shown() : data_.shown(),
                         all + "with --strict nothing is written"};
    }
    check_interrupted(output_.shown());
    output.commit();
    names_.added(output_.directory, output_.name);
  } catch (BatchFailure& failure) {
    const std::string problem = output.abandon();
    if (!problem.empty()) failure.message += "; " + problem;
    throw;
  }
  Converted done = converted(records, table, output_.shown(), std::move(warnings));
  for (const std::string& warning : output.warnings()) {
    done.warnings.push_back(output_.shown() + ": warning: " + warning);
  }
  done.warned = !done.warnings.empty() || !output.every_warning().empty();
  return done;
}

constexpr char kStandardOutput[] = "standard output";

Converted DatabaseRun::convert_to(std::ostream& out) {
  FieldTable table;
  ChunkPlan plan;
  read_fields(table, plan);
  find_or_fail(data_);
  check_interrupted(kStandardOutput);
  DosFile data = open_input(data_);
  const std::unique_ptr<RowFormat> format = make_row_format(request_);
  const std::string shown = kStandardOutput;
  StreamWriter writer(*format, out, table, shown, interrupted_);
  const std::uint64_t records = write_records(table, plan, data, writer);
  writer.finish();
  return converted(records, table, kStandardOutput, leftovers(data, plan.total + 1, records));
}

std::vector<std::string> DatabaseRun::leftovers(DosFile& data, long long record_length,
                                                std::uint64_t records) {
  std::vector<std::string> found;
  try {
    const std::uint64_t size = data.size();
    const auto length = static_cast<std::uint64_t>(record_length);
    const std::uint64_t whole = size / length;
    const std::uint64_t left = size % length;
    bool end_mark = false;
    if (left == 1) {
      char last = 0;
      data.read_at(size - 1, &last, 1);
      end_mark = static_cast<unsigned char>(last) == ascii::kCtrlZ;
    }
    if (left != 0 && !end_mark) {
      found.push_back(
          counted(left, "byte", "bytes") + " left over after the last whole record (" +
          counted(whole, "record", "records") + " of " + std::to_string(length) +
          (left == 1 ? " bytes); it is not converted" : " bytes); they are not converted"));
    }
    if (records < whole && whole - records > 1) {
      found.push_back("record " + std::to_string(records + 1) +
                      " begins with a backslash, which ends the conversion; " +
                      counted(whole - records - 1, "record", "records") +
                      (whole - records - 1 == 1 ? " after it is" : " after it are") +
                      " not converted");
    }
  } catch (const DosError& error) {
    throw BatchFailure{data_.shown(), error_text(error)};
  }
  return found;
}

// The command that makes a missing output directory, for its message: the directory as the shell
// takes it (quoted unless it holds only characters that the shell passes as they are); nothing
// for a name with a control byte, which no quoting shows plainly.
std::string how_to_make(const std::string& dir) {
  constexpr std::string_view kPlain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./+-=:,@%";
  std::string quoted;
  bool plain = true;
  for (const char c : dir) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < ascii::kBlank || byte == ascii::kDel) return "";
    if (kPlain.find(c) == std::string_view::npos) plain = false;
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  if (dir.starts_with('-')) plain = false;
  return " (make it with: mkdir -p " + (plain ? dir : "'" + quoted + "'") + ")";
}

// Whether the one argument is a directory.
bool is_directory(Storage& storage, const std::vector<std::string>& arguments) {
  return arguments.size() == 1 && !arguments[0].empty() &&
         storage.directory_exists(arguments[0]) == 0;
}

}  // namespace

int run_batch(Storage& storage, const BatchRequest& request, std::ostream& out, std::ostream& err,
              const std::atomic<bool>* interrupted) {
  if (!request.output_dir.empty()) {
    if (const int error = storage.directory_exists(request.output_dir); error != 0) {
      err << kProgram << shown_path(request.output_dir) << ": no such directory for the output"
          << (error == ENOENT ? how_to_make(request.output_dir) : "") << "\n";
      return kExitFailed;
    }
  }
  OutputDirectory output_dir{request.output_dir.empty() ? kCurrentDirectory : request.output_dir};
  ListedNames names(storage);
  std::uint64_t converted = 0;
  std::uint64_t failed = 0;
  std::uint64_t with_warnings = 0;
  std::ostream& report = request.to_stdout ? err : out;
  if (request.to_stdout && is_directory(storage, request.databases)) {
    err << kProgram << "--stdout takes one database, not a directory (see --help)\n";
    return kExitUsage;
  }
  for (const DatabaseName& database : databases_named(storage, request.databases)) {
    if (database.empty_directory) {
      err << kProgram << shown_path(database.directory)
          << ": no database (no .HDR file) in this directory\n";
      ++failed;
      continue;
    }
    DatabaseRun run(storage, request, database, output_dir, names, interrupted);
    try {
      const Converted done = request.to_stdout ? run.convert_to(out) : run.convert();
      for (const std::string& warning : done.warnings) err << kProgram << warning << "\n";
      if (!request.quiet) report << done.report << "\n";
      ++converted;
      if (done.warned || !done.warnings.empty()) ++with_warnings;
    } catch (const BatchFailure& failure) {
      err << kProgram << failure.path << ": " << failure.message << "\n";
      ++failed;
      if (failure.interrupted) {
        out.flush();
        err.flush();
        return kExitBreak;
      }
    }
  }
  if (!request.quiet) {
    report << converted << " converted, " << failed << " failed, " << with_warnings
           << " with warnings\n";
  }
  out.flush();
  err.flush();
  return failed == 0 ? kExitCompleted : kExitFailed;
}

}  // namespace mergeloom
