#pragma once

#include <atomic>
#include <ostream>

#include "batch_request.h"

namespace dostools {
class OutputDirectory;
}

namespace mergeloom {

class Storage;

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
