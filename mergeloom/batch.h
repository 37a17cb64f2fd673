#pragma once

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include "common_names.h"
#include "csv.h"

namespace dostools {
class OutputDirectory;
}

namespace mergeloom {

class Storage;

// What a batch conversion is asked to do: every database named on the command line, converted
// without a screen into DIR/NAME.WP (or DIR/NAME.csv).
struct BatchRequest {
  enum class Format { kMergeFile, kCsv };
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

// With `to_stdout`, the one database's output is written to `out` and every line of the report
// goes to `err`; a directory is then a usage error.
// Converts every database of the request in turn: one line on `out` per database converted
// (unless quiet), one line on `err` per database that failed, the others converted all the same.
// When `interrupted` becomes true (the user's Ctrl-C, a hangup or a termination), the database in
// hand is abandoned at its next step, its output left as it was before (no temporary file, an
// append target put back), and no further database is begun.
// Returns the exit status: completed when every database was converted, Break when the run was
// interrupted, failed otherwise.
// The outputs' files are made through `outputs`, their bytes written through `storage`.
int run_batch(Storage& storage, dostools::OutputDirectory& outputs, const BatchRequest& request,
              std::ostream& out, std::ostream& err, const std::atomic<bool>* interrupted = nullptr);

}  // namespace mergeloom
