/*
 * Converts the databases of a batch request one after another and turns what happens into report
 * lines and an exit status. run_batch makes one DatabaseRun per database, which reads the header,
 * finds the data file and sends the records through a row format into a file or a stream. Failures
 * travel as exceptions: DatabaseFailure from the reader becomes BatchFailure, which run_batch
 * prints before it goes on to the next database, or stops if the run was interrupted. The output
 * directory's state and the listed names are shared by the whole run. A file output gets its name
 * only in commit, after everything that can still refuse it.
 */
#include "batch.h"

#include <cerrno>
#include <cstdint>
#include <memory>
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
#include "database_reader.h"
#include "dos_error.h"
#include "drives.h"
#include "exit_status.h"
#include "header.h"
#include "host_names.h"
#include "output_formats.h"
#include "row_format.h"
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

// What becomes of the output when the data file changed while it was converted.
constexpr char kNothingWritten[] = "nothing written";
// Rows already sent to a stream can't be taken back, so the stream gets a message of its own where
// a file can promise that nothing was written.
constexpr char kStreamIncomplete[] =
    "what was written to standard output stays and may be incomplete";

std::string output_extension(const BatchRequest& request) {
  return std::string(output_format(request.format).extension);
}

// An output file of the database in its directory, and its path as messages show it.
struct OutputFile {
  // The directory is what names are looked up in. It is "." when the request names none, while the
  // prefix then stays empty, so messages show the bare file name.
  std::string directory;
  std::string prefix;  // what messages show before the name: the directory as given
  std::string name;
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
              BatchDirectory& output_dir, ListedNames& names, const std::atomic<bool>* interrupted);
  // Converts the database, or throws BatchFailure.
  Converted convert();
  // Converts the database to `out`, or throws BatchFailure.
  Converted convert_to(std::ostream& out);

 private:
  Converted convert_into_file();
  Converted convert_into_stream(std::ostream& out);
  // Every record of `data` through `writer`, or DatabaseFailure naming the data file.
  std::uint64_t write_records(const FieldTable& table, const ChunkPlan& plan, DosFile& data,
                              RecordOutput& writer, std::string_view consequence);
  // What the data file left behind, as warnings; then fails if the file changed meanwhile.
  std::vector<std::string> leftovers(DosFile& data, long long record_length, std::uint64_t records,
                                     std::string_view consequence);
  // The report of a database converted into `into`, and its warnings as lines.
  Converted converted(std::uint64_t records, const FieldTable& table, const std::string& into,
                      std::vector<std::string> warnings) const;
  void check_interrupted(const std::string& shown) const;

  Storage& storage_;
  const BatchRequest& request_;
  BatchDirectory& output_dir_;
  // A reference to the run's one listing: a name added after one database is known to the next.
  ListedNames& names_;  // of the run's directories, kept for the whole run
  // May be null, and then the run can't be interrupted.
  const std::atomic<bool>* interrupted_;
  DatabaseReader reader_;
  OutputFile output_;
  BatchSteps steps_;
};

DatabaseRun::DatabaseRun(Storage& storage, const BatchRequest& request,
                         const DatabaseName& database, BatchDirectory& output_dir,
                         ListedNames& names, const std::atomic<bool>* interrupted)
    : storage_(storage),
      request_(request),
      output_dir_(output_dir),
      names_(names),
      interrupted_(interrupted),
      reader_(storage, names, database, *request.code_page) {
  const std::string& dir = request.output_dir;
  // "out" becomes "out/", "out/" stays as it is, and an empty directory stays empty, since a slash
  // there would name the root.
  const std::string output_prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  // The name is provisional: convert_into_file sets it again from the header's name once the
  // header has been read.
  output_ = {output_dir.path, output_prefix, database.name + output_extension(request)};
}

void DatabaseRun::check_interrupted(const std::string& shown) const {
  // Relaxed order is enough because the flag stands alone: no other data is read on the strength
  // of it.
  if (interrupted_ != nullptr && interrupted_->load(std::memory_order_relaxed)) {
    throw BatchFailure{shown, "interrupted; the output is left as it was", true};
  }
}

std::uint64_t DatabaseRun::write_records(const FieldTable& table, const ChunkPlan& plan,
                                         DosFile& data, RecordOutput& writer,
                                         std::string_view consequence) {
  // Two different ends of reading are told apart: a DosError is a failure to read the data file,
  // while a record cut short means that the file changed under the run. The consequence goes into
  // the second message and depends on where the output went.
  try {
    return convert_open_records(steps_, data, table, plan, writer, kBatchBytes,
                                RecordLimits::kNone);
  } catch (const DosError& error) {
    throw reader_.data_failure(error);
  } catch (const RecordCutShort&) {
    throw reader_.data_changed(consequence);
  }
}

std::vector<std::string> DatabaseRun::leftovers(DosFile& data, long long record_length,
                                                std::uint64_t records,
                                                std::string_view consequence) {
  const Leftovers left = reader_.leftovers_after(data, record_length, records);
  // The check for a change comes after the last use of the data file here, so the warnings are
  // returned only for a file that stayed the same throughout.
  reader_.check_unchanged(data, consequence);
  return leftover_warnings(left, record_length);
}

Converted DatabaseRun::converted(std::uint64_t records, const FieldTable& table,
                                 const std::string& into, std::vector<std::string> warnings) const {
  // Warnings name the data file they are about, while the report line names the header.
  for (std::string& warning : warnings) warning = reader_.data().shown() + ": warning: " + warning;
  return {reader_.header().shown() + ": " + counted(records, "record", "records") + " of " +
              counted(table.fields.size(), "field", "fields") + " into " + into,
          std::move(warnings)};
}

// Translates the failures that come before there is an output to abandon, such as those of reading
// the header. Later ones already arrive as BatchFailure and pass through.
Converted DatabaseRun::convert() {
  try {
    return convert_into_file();
  } catch (const DatabaseFailure& failure) {
    throw BatchFailure{shown_path(failure.path), failure.message};
  }
}

Converted DatabaseRun::convert_to(std::ostream& out) {
  try {
    return convert_into_stream(out);
  } catch (const DatabaseFailure& failure) {
    throw BatchFailure{shown_path(failure.path), failure.message};
  }
}

// The output is named after the header as found on the disk.
Converted DatabaseRun::convert_into_file() {
  FieldTable table;
  ChunkPlan plan;
  // The header comes first because base_name, the field table and the chunk plan all depend on it.
  reader_.read_header(table, plan);
  output_.name = reader_.base_name() + output_extension(request_);
  reader_.find_data();
  try {
    // When the listing already has an entry for this name, the entry's own spelling is taken, so
    // that the existing file is the one refused, replaced or added to.
    const std::string found = names_.find(output_.directory, output_.name);
    if (!found.empty()) output_.name = found;
  } catch (const DosError& error) {
    throw BatchFailure{output_.shown(), error_text(error)};
  }
  // Nothing has been created or locked yet, so an interruption here needs no cleaning up.
  check_interrupted(output_.shown());
  // Declared outside the try block because both handlers call abandon on it and its warnings are
  // read after the commit. An exception of another type is covered by its destructor, which
  // abandons what was not committed.
  BatchOutput output(storage_, output_dir_, output_.name, output_.shown(), request_.existing);
  std::uint64_t records = 0;
  std::vector<std::string> warnings;
  try {
    // Must come before file() and size() are used: it locks the directory, settles what stands at
    // the name and creates the temporary file.
    output.open();
    DosFile data = reader_.open_data();
    const std::unique_ptr<RowFormat> format = output_format(request_.format).make_rows(request_);
    // For an append the temporary file already holds a copy of the old output, and size() is the
    // length of that copy, so the new rows start right after it.
    FileSink sink(output.file(), output.size(), output.shown());
    RowWriter writer(*format, sink, table, output.shown(), interrupted_);
    records = write_records(table, plan, data, writer, kNothingWritten);
    writer.finish();
    warnings = leftovers(data, plan.total + 1, records, kNothingWritten);
    // Called ahead of commit because it can add a warning about the owner or group, which the
    // strict check below has to see. The call inside commit then returns at once.
    output.take_attributes();
    const std::vector<std::string> output_warnings = output.every_warning();
    // Uses every_warning, not warnings, so that a missing lock counts against each output even if
    // it was already told for an earlier one. One warning W gives the message "W; with --strict
    // nothing is written".
    if (request_.strict && (!warnings.empty() || !output_warnings.empty())) {
      std::string all;
      for (const std::string& warning : warnings) all += warning + "; ";
      for (const std::string& warning : output_warnings) all += warning + "; ";
      throw BatchFailure{warnings.empty() ? output_.shown() : reader_.data().shown(),
                         all + "with --strict nothing is written"};
    }
    // The last chance to stop: once commit has renamed the file, the old output is gone.
    check_interrupted(output_.shown());
    output.commit();
    // The listing is kept for the whole run, so it has to be told of the new file for later
    // lookups to find it.
    names_.added(output_.directory, output_.name);
  } catch (const DatabaseFailure& failure) {
    BatchFailure batch{shown_path(failure.path), failure.message};
    const std::string problem = output.abandon();
    if (!problem.empty()) batch.message += "; " + problem;
    throw batch;
  } catch (BatchFailure& failure) {
    // Caught by reference and thrown again with a bare throw, so the added text and the
    // interrupted flag both reach run_batch. If commit failed after its rename, abandon has no
    // temporary name left and removes nothing.
    const std::string problem = output.abandon();
    if (!problem.empty()) failure.message += "; " + problem;
    throw;
  }
  Converted done = converted(records, table, output_.shown(), std::move(warnings));
  for (const std::string& warning : output.warnings()) {
    done.warnings.push_back(output_.shown() + ": warning: " + warning);
  }
  // Also true when the only warning was the missing lock and an earlier database already told it.
  // The list is then empty, but the database still counts among those with warnings.
  done.warned = !done.warnings.empty() || !output.every_warning().empty();
  return done;
}

constexpr char kStandardOutput[] = "standard output";

// Takes the same steps as the file conversion but without a BatchOutput: there is no lock, no
// temporary file and no commit, and rows already passed on remain when a later step fails.
Converted DatabaseRun::convert_into_stream(std::ostream& out) {
  FieldTable table;
  ChunkPlan plan;
  reader_.read_header(table, plan);
  reader_.find_data();
  check_interrupted(kStandardOutput);
  DosFile data = reader_.open_data();
  const std::unique_ptr<RowFormat> format = output_format(request_.format).make_rows(request_);
  const std::string shown = kStandardOutput;
  StreamSink sink(out, shown);
  RowWriter writer(*format, sink, table, shown, interrupted_);
  const std::uint64_t records = write_records(table, plan, data, writer, kStreamIncomplete);
  writer.finish();
  return converted(records, table, kStandardOutput,
                   leftovers(data, plan.total + 1, records, kStreamIncomplete));
}

// The command that makes a missing output directory, for its message: the directory as the shell
// takes it (quoted unless it holds only characters that the shell passes as they are); nothing
// for a name with a control byte, which no quoting shows plainly.
std::string how_to_make(const std::string& dir) {
  // Characters outside this list, such as a blank, a tilde or a byte above 0x7f, cause the name to
  // be quoted. "my out" gives mkdir -p 'my out'.
  constexpr std::string_view kPlain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./+-=:,@%";
  std::string quoted;
  bool plain = true;
  for (const char c : dir) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < ascii::kBlank || byte == ascii::kDel) return "";
    if (kPlain.find(c) == std::string_view::npos) plain = false;
    // Inside single quotes a quote can't be escaped, so the text is closed, an escaped quote added
    // and the text opened again: it's becomes 'it'\''s'.
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  if (dir.starts_with('-')) plain = false;
  return " (make it with: mkdir -p " + (plain ? dir : "'" + quoted + "'") + ")";
}

// Whether the one argument is a directory.
bool is_directory(Storage& storage, const std::vector<std::string>& arguments) {
  // directory_exists returns 0 for a directory and an error number otherwise.
  return arguments.size() == 1 && !arguments[0].empty() &&
         storage.directory_exists(arguments[0]) == 0;
}

}  // namespace

int run_batch(Storage& storage, dostools::OutputDirectory& outputs, const BatchRequest& request,
              std::ostream& out, std::ostream& err, const std::atomic<bool>* interrupted) {
  if (!request.output_dir.empty()) {
    // Checked once, before any database is read, so a bad output directory gives one message
    // instead of one for each database. The mkdir hint appears just for ENOENT, as making the
    // directory doesn't help against other errors.
    if (const int error = storage.directory_exists(request.output_dir); error != 0) {
      err << kProgram << shown_path(request.output_dir) << ": no such directory for the output"
          << (error == ENOENT ? how_to_make(request.output_dir) : "") << "\n";
      return kExitFailed;
    }
  }
  // One object for the whole run because it carries the marks that leftovers were swept and that
  // the missing lock was told. A new one per database would repeat both.
  BatchDirectory output_dir{outputs,
                            request.output_dir.empty() ? kCurrentDirectory : request.output_dir};
  ListedNames names(storage);
  std::uint64_t converted = 0;
  std::uint64_t failed = 0;
  std::uint64_t with_warnings = 0;
  // With the rows going to out, report lines there would mix with the data.
  std::ostream& report = request.to_stdout ? err : out;
  if (request.to_stdout && is_directory(storage, request.databases)) {
    err << kProgram << "--stdout takes one database, not a directory (see --help)\n";
    return kExitUsage;
  }
  for (const DatabaseName& database : databases_named(storage, request.databases)) {
    // A directory that gave no database still comes as an entry, so that it is reported and makes
    // the run fail. A listing error is told apart from a directory that was read and held none.
    if (database.empty_directory) {
      err << kProgram << shown_path(database.directory) << ": "
          << (database.listing_error != 0 ? unlisted_directory_message(database.listing_error)
                                          : "no database (no .HDR file) in this directory")
          << "\n";
      ++failed;
      continue;
    }
    DatabaseRun run(storage, request, database, output_dir, names, interrupted);
    try {
      const Converted done = request.to_stdout ? run.convert_to(out) : run.convert();
      for (const std::string& warning : done.warnings) err << kProgram << warning << "\n";
      if (!request.quiet) report << done.report << "\n";
      ++converted;
      // convert_to leaves warned false, so the list is tested as well. A database with warnings is
      // still counted as converted.
      if (done.warned || !done.warnings.empty()) ++with_warnings;
    } catch (const BatchFailure& failure) {
      err << kProgram << failure.path << ": " << failure.message << "\n";
      ++failed;
      // An interruption ends the whole run and skips the summary line, so both streams are flushed
      // here too.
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
  // Warnings don't change the status; a single failed database does.
  return failed == 0 ? kExitCompleted : kExitFailed;
}

}  // namespace mergeloom
