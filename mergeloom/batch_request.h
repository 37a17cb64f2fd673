#pragma once

#include <string>
#include <vector>

#include "common_names.h"
#include "csv.h"

namespace mergeloom {

// What a batch conversion is asked to do: every database named on the command line, converted
// without a screen into DIR/NAME.WP (or DIR/NAME.csv, DIR/NAME.jsonl).
struct BatchRequest {
  // The formats of the outputs (their names, extensions and writers: output_formats.h).
  enum class Format { kMergeFile, kCsv, kJsonLines };
  // What to do with an output file that exists already.
  enum class Existing { kRefuse, kAppend, kReplace };

  // Host paths of NAME.HDR (or .DTA, or NAME without extension), or of directories of them.
  std::vector<std::string> databases;
  std::string output_dir;  // empty: the current directory
  Format format = Format::kMergeFile;
  Existing existing = Existing::kRefuse;
  bool quiet = false;
  bool strict = false;     // a database that leaves something behind fails, nothing written
  bool to_stdout = false;  // one database's output to `out`, the report to `err`
  const CodePage* code_page = &default_code_page();  // of the databases' bytes past ASCII
  CsvStyle csv;                                      // with kCsv
  bool bom = false;  // with kCsv: a new output begins with the UTF-8 mark
  // With kMergeFile: the final block filled after the end mark with end-of-file marks, in place
  // of the bytes the block before left there.
  bool clean_end = false;
};

}  // namespace mergeloom
