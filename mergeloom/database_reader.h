#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common_names.h"
#include "database_list.h"
#include "dos_error.h"
#include "drives.h"
#include "header.h"
#include "storage.h"

namespace mergeloom {

class ListedNames;

// A file of a database in its host directory: its name as found on the disk (or as built when
// there is none).
struct DatabaseFile {
  std::string directory;  // "." for the current one
  std::string prefix;     // what the name is given after: the directory as the argument gave it
  std::string name;
  std::string path() const { return directory + "/" + name; }
  // The path as the arguments named it, and as message lines show it (control bytes in octal).
  std::string given() const { return prefix + name; }
  std::string shown() const;
};

// What keeps a database from being read: the file it concerns (its path as the arguments named
// it, not yet shown) and what happened there, for a message line.
struct DatabaseFailure {
  std::string path;
  std::string message;
};

// What the data file holds beyond the records a conversion takes.
struct Leftovers {
  std::uint64_t whole_records = 0;
  std::uint64_t bytes = 0;  // after the last whole record
  bool end_mark = false;    // those bytes are a single Ctrl-Z: nothing lost
  // The record whose first character stops the conversion, when one does.
  std::optional<std::uint64_t> backslash_record;
};

// The one reader of a database on the host, for every front end that converts or lists one
// without the dialog (batch, --info): it finds the header and the data file in any case of their
// names, reads the header by the dialog's rules, says in words what keeps either from being
// read, and tells what the data file leaves over. It reads through Storage only, so the files
// may lie on any disk that Storage stands for. Every failure is thrown as DatabaseFailure.
class DatabaseReader {
 public:
  DatabaseReader(Storage& storage, ListedNames& names, const DatabaseName& database,
                 const CodePage& page);

  const DatabaseFile& header() const { return header_; }
  const DatabaseFile& data() const { return data_; }
  // The header's name as found on the disk without its extension: what outputs are named after.
  std::string base_name() const;

  // Finds the header and reads its fields into `table` and `plan`. Fails when it cannot be
  // opened or read, when a length is negative, and when it holds no fields.
  void read_header(FieldTable& table, ChunkPlan& plan);
  // Whether the header's line ends are LF alone (no CR anywhere): false when it cannot be read.
  bool header_lf_alone();

  // Finds the data file in any case of its name (its name then is the one found).
  void find_data();
  // Opens the data file found, noting its size and modification time as they are now.
  DosFile open_data();
  // The data file's size when it was opened.
  std::uint64_t data_size() const { return stamp_.size; }

  // What the data file leaves over, from its size at the opening: after a conversion that took
  // `converted` records (fewer than the whole ones: a backslash stopped it at the next one).
  Leftovers leftovers_after(DosFile& data, long long record_length, std::uint64_t converted);
  // The same without a conversion: the records' first characters looked at for the stop.
  Leftovers leftovers_of(DosFile& data, const ChunkPlan& plan);

  // Fails when the data file's size or modification time is no longer what it was when it was
  // opened: someone wrote it while it was read. `consequence` says what became of the output.
  void check_unchanged(DosFile& data, std::string_view consequence);
  // The failure of a read of the data file (a DosError's number), in words.
  DatabaseFailure data_failure(const DosError& error) const;
  // The failure of a data file that changed while it was read.
  DatabaseFailure data_changed(std::string_view consequence) const;

 private:
  [[noreturn]] void header_failed(const DosError& error, int line_number, const FieldTable& table);
  DosFile open_input(const DatabaseFile& file);
  void find(DatabaseFile& file);
  // The backslash test at every whole record's first byte, from record 1.
  std::optional<std::uint64_t> backslash_record(DosFile& data, std::uint64_t records,
                                                long long record_length);

  Storage& storage_;
  ListedNames& names_;
  const CodePage& page_;
  DatabaseName database_;
  DatabaseFile header_;
  DatabaseFile data_;
  dostools::FileState stamp_;
};

// "1 record", "2 records": a count with its noun.
std::string counted(std::uint64_t n, const char* one, const char* many);

// Each of the leftovers that loses data as a warning line's text (without the path): bytes after
// the last whole record (unless a single Ctrl-Z), records after a backslash stop.
std::vector<std::string> leftover_warnings(const Leftovers& leftovers, long long record_length);

// The message of a directory argument whose databases cannot be listed (a host error number).
std::string unlisted_directory_message(int host_error);

}  // namespace mergeloom
