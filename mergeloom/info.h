#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common_names.h"
#include "header.h"

namespace mergeloom {

class Storage;

// What `mergeloom --info [--json] DATABASE...` asks for: a listing of each database.
struct InfoRequest {
  std::vector<std::string> databases;  // host paths of NAME.HDR, of NAME, or of a directory
  bool json = false;                   // one JSON object per database per line
};

// A run of consecutive fields read into one chunk of the record.
struct ChunkInfo {
  std::size_t first_field = 0;  // counted from 1
  std::size_t last_field = 0;
  long long length = 0;
};

// What a look inside one database finds, converting nothing.
struct DatabaseInfo {
  std::string header_path;  // host paths, the names as found on the disk
  std::string data_path;
  std::vector<Field> fields;  // the names as the header's bytes
  long long record_length = 0;
  std::uint64_t data_bytes = 0;
  std::uint64_t records = 0;           // whole records in the data file
  std::uint64_t left_over = 0;         // the bytes after the last whole record
  bool left_over_is_end_mark = false;  // they are a single Ctrl-Z
  // The record whose first character stops the conversion, when one does.
  std::optional<std::uint64_t> backslash_record;
  bool header_lf_alone = false;  // the header's line ends are LF without CR
  std::vector<ChunkInfo> chunks;
};

// Looks inside every database of the request: the listing of each on `out`, as text or as one
// JSON object per line; a database that cannot be read is a line on `err` (and, with JSON, an
// object with its error on `out`). Returns the exit status: completed when every database could
// be read, failed otherwise.
int run_info(Storage& storage, const InfoRequest& request, const CodePage& code_page,
             std::ostream& out, std::ostream& err);

// The listing of one database, as run_info writes it (each line ending in a line end).
std::string info_text(const DatabaseInfo& info, const CodePage& code_page);
std::string info_json(const DatabaseInfo& info, const CodePage& code_page);

}  // namespace mergeloom
