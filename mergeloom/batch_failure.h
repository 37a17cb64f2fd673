#pragma once

#include <string>
#include <string_view>

#include "common_names.h"
#include "dos_error.h"
#include "host_errors.h"
#include "storage.h"

namespace mergeloom {

// What ends the conversion of one database in a batch: the host path it concerns (as shown, see
// shown_path) and what happened there. The one way a batch step fails.
struct BatchFailure {
  std::string path;
  std::string message;
  bool interrupted = false;  // the user's Ctrl-C, a hangup or a termination
};

// A failure as a batch line gives it, the one form of every such line ("PATH: " before it): the
// host's cause with the DOS error number after it ("Permission denied (error 70)"), the cause
// alone where no DOS number names it ("File name too long"), or, for a step that failed without
// the host, the error's own name ("Input past end (error 62)"); then ": detail" when there is one.
std::string error_text(const DosError& error, const std::string& detail = {});
// A host call that failed with the host error `host_error` (an errno value).
std::string error_text(HostCall call, int host_error, const std::string& detail = {});
// An error number that the host gave no cause for: "Input past end (error 62)".
std::string error_text(int number, const std::string& detail = {});

// A text of a database (a field name) in a message line: its bytes as the code page's characters,
// control bytes in octal as every shown name has them, cut after its first 60 bytes ("...").
std::string shown_text(std::string_view bytes, const CodePage& page);

// Whether a header's line ends are LF alone (an LF and no CR anywhere), the usual damage of a
// text-mode transfer; a header read with them is one long line.
bool holds_lf_alone(std::string_view header);

// What a message adds about a header whose line ends are LF alone.
inline constexpr char kLfAloneDetail[] = "its line ends are LF alone, not CR LF";

// What stands at a name when it is not a regular file, as messages say it: "a directory",
// "a FIFO", "a socket", "a device", else "not a regular file".
const char* entry_kind_text(EntryKind kind);

// The cause of a host error (an errno value) in the host's own words: "No space left on device".
std::string host_cause(int host_error);

}  // namespace mergeloom
