#pragma once

#include <string_view>

namespace mergeloom {

// The error numbers of the converter. Each failing step raises one of them.
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kSubscriptOutOfRange = 9;  // more fields or chunks than the tables hold
inline constexpr int kFieldOverflow = 50;
inline constexpr int kFileNotFound = 53;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDiskWriteProtect = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kDiskMediaError = 72;

// The fixed name of an error number ("Disk full", "Disk Write Protect", ...).
std::string_view error_name(int number);

// A step failed with an error number. Thrown by the step, caught by the one place that runs the
// steps of the run and hands the failure to the error handler. A failure of the host carries the
// host's own error (an errno value) beside the number, for the lines that give its cause.
struct DosError {
  int number;
  int host_error = 0;  // 0: the step itself failed, not the host
};

// Ctrl-C / Ctrl-Break (or the end of scripted input) while the program waits for an answer or a
// key: a line end, "*Break*", then the end of the program.
struct BreakRequested {};

}  // namespace mergeloom
