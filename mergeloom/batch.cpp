#include "batch.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console.h"
#include "convert.h"
#include "cp437.h"
#include "csv.h"
#include "database_files.h"
#include "dos_error.h"
#include "drives.h"
#include "exit_status.h"
#include "header.h"
#include "line_numbers.h"
#include "merge_file.h"
#include "run.h"
#include "screen.h"
#include "steps.h"
#include "storage.h"

namespace mergeloom {

namespace {

constexpr char kProgram[] = "mergeloom: ";
constexpr char kDataDrive[] = "A:";
constexpr char kOutputDrive[] = "B:";
constexpr char kTemporarySuffix[] = ".tmp";
constexpr int kTemporaryNames = 100;  // NAME.WP.tmp1 to NAME.WP.tmp100
constexpr std::size_t kCsvFlushSize = 64 * 1024;
constexpr std::size_t kShownNameLimit = 60;
constexpr char kCurrentDirectory[] = ".";
constexpr char kCrLf[] = "\r\n";

// A database that could not be converted: the host path it concerns and what went wrong there.
struct DatabaseFailure {
  std::string path;
  std::string message;
};

// The run was interrupted: thrown at the first step after the request to stop.
struct Interrupted {};

// Runs each step once; a step that fails lets its error through, its line number noted. Before
// each step, a request to stop ends the database.
class BatchSteps final : public StepRunner {
 public:
  explicit BatchSteps(const std::atomic<bool>* interrupted) : interrupted_(interrupted) {}
  void run(int line_number, StepRef step) override {
    if (interrupted_ != nullptr && interrupted_->load(std::memory_order_relaxed)) {
      throw Interrupted{};
    }
    try {
      step();
    } catch (const DosError&) {
      failed_line_ = line_number;
      throw;
    }
  }
  int failed_line() const { return failed_line_; }

 private:
  const std::atomic<bool>* interrupted_;
  int failed_line_ = 0;
};

// The console of a run without a screen: nothing is drawn and no key is awaited.
class NoConsole final : public Console {
 public:
  void wait_begins() override {}
  Key read_key() override { return Key{Key::Kind::kBreak, 0}; }
  void screen_changed() override {}
  void bell() override {}
  void program_ends() override {}
};

// A text of the database in a message: its high bytes as their characters, control bytes
// escaped, a long text cut.
std::string shown_text(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (std::size_t i = 0; i < bytes.size() && i < kShownNameLimit; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c < ' ' || c == 0x7f) {
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 0xf];
    } else if (c == '"' || c == '\\') {
      shown += '\\';
      shown += static_cast<char>(c);
    } else {
      shown += cp437_glyph(c);
    }
  }
  if (bytes.size() > kShownNameLimit) shown += "...";
  return shown;
}

std::string counted(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What a failure means for this database, beyond the error's name, where the step tells more.
std::string detail_of(int number, int line_number, const FieldTable& table) {
  if (number == kInputPastEnd && line_number == line::kReadFieldLength && !table.fields.empty()) {
    return "the name \"" + shown_text(table.fields.back().name) +
           "\" has no length after it; are its line ends CR LF?";
  }
  if (number == kSubscriptOutOfRange && line_number == line::kReadFieldName) {
    return "more than " + std::to_string(kMaxFields) + " fields";
  }
  if (number == kSubscriptOutOfRange) {
    return "a record that needs more than " + std::to_string(kMaxChunks) + " chunks";
  }
  if (number == kOverflow && line_number == line::kOpenDataFile) {
    return "records of more than 32767 characters";
  }
  if (number == kOverflow && line_number == line::kReadRecord) return "more than 32767 records";
  if (number == kDiskNotReady) return "its directory cannot be found";
  return {};
}

std::string failure_text(int number, const std::string& detail) {
  std::string text = std::string(error_name(number)) + " (error " + std::to_string(number) + ")";
  if (!detail.empty()) text += ": " + detail;
  return text;
}

// The files of one database and how the host paths are shown: each drive's directory as given
// on the command line, the names as found on the disk.
class DatabaseRun {
 public:
  DatabaseRun(Storage& storage, const BatchRequest& request, const std::string& argument,
              const std::atomic<bool>* interrupted)
      : storage_(storage), request_(request), drives_(storage), steps_(interrupted) {
    const std::size_t slash = argument.rfind('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    data_prefix_ = argument.substr(0, name_start);
    const std::string file = argument.substr(name_start);
    name_ = file.substr(0, file.find('.'));
    drives_.map_drive(kDataDrive[0], data_prefix_.empty() ? kCurrentDirectory : data_prefix_);
    const std::string& dir = request.output_dir;
    drives_.map_drive(kOutputDrive[0], dir.empty() ? kCurrentDirectory : dir);
    if (!dir.empty()) output_prefix_ = dir.back() == '/' ? dir : dir + "/";
    header_ = kDataDrive + name_ + kHeaderExtension;
    data_ = kDataDrive + name_ + kDataExtension;
    output_ = kOutputDrive + name_ + (csv() ? kCsvExtension : kMergeExtension);
  }

  // Converts the database; the line for standard output, or the failure.
  std::optional<DatabaseFailure> convert(std::string& report);
  bool interrupted() const { return interrupted_; }

 private:
  bool csv() const { return request_.format == BatchRequest::Format::kCsv; }
  std::string shown(const std::string& prefix, const std::string& dos_path);
  std::string shown_header() { return shown(data_prefix_, header_); }
  std::string shown_output() { return shown(output_prefix_, output_); }
  DatabaseFailure failure_at_step(int number);

  void prepare_output();
  void write_records();
  void commit_output();
  std::optional<std::string> abandon_output();

  Storage& storage_;
  const BatchRequest& request_;
  Drives drives_;
  std::string data_prefix_;
  std::string output_prefix_;
  std::string name_;
  std::string header_;
  std::string data_;
  std::string output_;

  BatchSteps steps_;
  FieldTable table_;
  ChunkPlan plan_;
  std::uint64_t records_ = 0;

  // Where the records go: a temporary file renamed into place, or the existing file appended to
  // (its length and last block kept to put back).
  std::string target_;          // the DOS path the records are written to
  std::string temporary_host_;  // the temporary file, when there is one
  std::string final_host_;      // the output's host path, for the rename
  bool appending_ = false;
  std::uint64_t old_length_ = 0;
  std::string old_last_block_;
  bool output_opened_ = false;  // for writing: only then can it have changed
  bool interrupted_ = false;
};

std::string DatabaseRun::shown(const std::string& prefix, const std::string& dos_path) {
  std::string name = dos_path.substr(2);
  try {
    const std::string found = drives_.found_host_path(dos_path);
    if (!found.empty()) name = found.substr(found.size() - name.size());
  } catch (const DosError&) {
    // shown as built
  }
  return prefix + name;
}

DatabaseFailure DatabaseRun::failure_at_step(int number) {
  const int at = steps_.failed_line();
  std::string path;
  if ((at >= line::kOpenHeader && at <= line::kCloseHeader) || at == line::kMapChunks) {
    path = shown_header();
  } else if (at == line::kOpenDataFile || at == line::kCountRecords || at == line::kReadRecord) {
    path = shown(data_prefix_, data_);
  } else {
    path = shown_output();
  }
  return {path, failure_text(number, detail_of(number, at, table_))};
}

std::optional<DatabaseFailure> DatabaseRun::convert(std::string& report) {
  if (name_.size() > kMaxNameLength) {
    return DatabaseFailure{
        shown_header(),
        failure_text(kBadFileName, "the database name \"" + shown_text(name_) +
                                       "\" has more than " + std::to_string(kMaxNameLength) +
                                       " characters")};
  }
  if (is_improper_path(header_)) {
    return DatabaseFailure{shown_header(),
                           failure_text(kBadFileName, "the database name \"" + shown_text(name_) +
                                                          "\" is not a proper DOS name")};
  }
  try {
    read_header(steps_, drives_, header_, table_, plan_);
    prepare_output();
    write_records();
    commit_output();
  } catch (const DosError& error) {
    DatabaseFailure failure = failure_at_step(error.number);
    if (auto problem = abandon_output()) failure.message += "; " + *problem;
    return failure;
  } catch (const DatabaseFailure& failure) {
    return failure;  // refused before anything was written
  } catch (const Interrupted&) {
    interrupted_ = true;
    DatabaseFailure failure{shown_output(), "interrupted; the output is left as it was"};
    if (auto problem = abandon_output()) failure.message += "; " + *problem;
    return failure;
  }
  report = shown_header() + ": " + counted(records_, "record", "records") + " of " +
           counted(table_.fields.size(), "field", "fields") + " into " + shown_output();
  return std::nullopt;
}

// An existing output is refused, appended to, or replaced; a new or replaced one is written to
// a temporary file in the output directory first.
void DatabaseRun::prepare_output() {
  steps_.run(line::kOpenMergeFile, [&] {
    final_host_ = drives_.found_host_path(output_);
    const bool exists = !final_host_.empty();
    if (exists && request_.existing == BatchRequest::Existing::kRefuse) {
      throw DatabaseFailure{shown_output(),
                            "exists; give --append to add to it or --replace to write it anew"};
    }
    if (exists && request_.existing == BatchRequest::Existing::kAppend) {
      DosFile old = drives_.open_existing(output_);
      old_length_ = old.size();
      const std::uint64_t block_start =
          old_length_ == 0 ? 0 : (old_length_ - 1) / kBlockSize * kBlockSize;
      old_last_block_.resize(static_cast<std::size_t>(old_length_ - block_start));
      old_last_block_.resize(
          old.read_at(block_start, old_last_block_.data(), old_last_block_.size()));
      old.close();
      appending_ = true;
      target_ = output_;
      return;
    }
    if (!exists) final_host_ = drives_.host_path(output_);
    for (int n = 1; n <= kTemporaryNames && temporary_host_.empty(); ++n) {
      const std::string candidate = output_ + kTemporarySuffix + std::to_string(n);
      if (std::optional<DosFile> file = drives_.create_new(candidate)) {
        temporary_host_ = file->host_path();
        target_ = candidate;
        file->close();
      }
    }
    if (temporary_host_.empty()) throw DosError{kTooManyFiles};
  });
}

// The records as rows of CSV.
class CsvOutput final : public RecordOutput {
 public:
  CsvOutput(StepRunner& steps, Drives& drives, const std::string& path, const FieldTable& table,
            bool& opened)
      : steps_(steps), drives_(drives), path_(path), table_(table), opened_(opened) {}
  void open() override {
    file_ = drives_.open_or_create(path_);
    opened_ = true;
    at_ = file_->size();
    if (at_ == 0) {
      std::vector<std::string_view> names;
      for (const Field& field : table_.fields) names.emplace_back(field.name);
      append_csv_row(names, buffer_);
    } else {
      char last = 0;
      file_->read_at(at_ - 1, &last, 1);
      if (last != '\n') buffer_ += kCrLf;
    }
  }
  void write(std::vector<std::string_view>& values) override {
    for (std::string_view& value : values) trim_trailing_blanks(value);
    append_csv_row(values, buffer_);
    if (buffer_.size() >= kCsvFlushSize) steps_.run(line::kAppendField, [&] { flush(); });
  }
  void close() {
    steps_.run(line::kEndProgram, [&] {
      flush();
      file_->sync();
      file_->close();
    });
  }

 private:
  void flush() {
    file_->write_at(at_, buffer_.data(), buffer_.size());
    at_ += buffer_.size();
    buffer_.clear();
  }

  StepRunner& steps_;
  Drives& drives_;
  const std::string& path_;
  const FieldTable& table_;
  bool& opened_;
  std::optional<DosFile> file_;
  std::uint64_t at_ = 0;
  std::string buffer_;
};

void DatabaseRun::write_records() {
  std::optional<DosFile> data;
  if (csv()) {
    CsvOutput output(steps_, drives_, target_, table_, output_opened_);
    records_ = convert_records(steps_, drives_, data_, table_, plan_, data, output);
    output.close();
  } else {
    // The dialog's own output, its echo on a screen nobody sees.
    std::optional<MergeFile> merge;
    Screen screen;
    NoConsole console;
    MergeOutput output(steps_, screen, console, drives_, target_, merge);
    try {
      records_ = convert_records(steps_, drives_, data_, table_, plan_, data, output);
      steps_.run(line::kEndProgram, [&] { merge->close(); });
    } catch (...) {
      output_opened_ = merge.has_value();
      throw;
    }
  }
}

void DatabaseRun::commit_output() {
  if (appending_) return;
  steps_.run(line::kEndProgram, [&] {
    if (int error = storage_.rename(temporary_host_, final_host_)) {
      throw DosError{error_number(HostCall::kWrite, error)};
    }
  });
  temporary_host_.clear();
}

// After a failure: the temporary file goes; an existing file appended to gets its length and
// its last block back. Returns what could not be put right.
std::optional<std::string> DatabaseRun::abandon_output() {
  if (!temporary_host_.empty()) {
    if (int error = storage_.remove(temporary_host_)) {
      return "the unfinished " + temporary_host_ +
             " could not be removed: " + failure_text(error_number(HostCall::kWrite, error), "");
    }
    return std::nullopt;
  }
  if (!appending_ || !output_opened_) return std::nullopt;
  try {
    DosFile file = drives_.open_or_create(output_);
    const std::uint64_t block_start = old_length_ - old_last_block_.size();
    file.write_at(block_start, old_last_block_.data(), old_last_block_.size());
    file.truncate(old_length_);
    file.close();
  } catch (const DosError& error) {
    return "it could not be put back as it was: " + failure_text(error.number, "");
  }
  return std::nullopt;
}

}  // namespace

int run_batch(Storage& storage, const BatchRequest& request, std::ostream& out, std::ostream& err,
              const std::atomic<bool>* interrupted) {
  if (!request.output_dir.empty() && storage.directory_exists(request.output_dir) != 0) {
    err << kProgram << request.output_dir << ": no such directory for the output\n";
    return kExitFailed;
  }
  bool all_converted = true;
  for (const std::string& database : request.databases) {
    DatabaseRun run(storage, request, database, interrupted);
    std::string report;
    if (const std::optional<DatabaseFailure> failure = run.convert(report)) {
      err << kProgram << failure->path << ": " << failure->message << "\n";
      all_converted = false;
    } else if (!request.quiet) {
      out << report << "\n";
    }
    if (run.interrupted()) {
      out.flush();
      err.flush();
      return kExitBreak;
    }
  }
  out.flush();
  err.flush();
  return all_converted ? kExitCompleted : kExitFailed;
}

}  // namespace mergeloom
