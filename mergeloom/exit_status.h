#pragma once

// The program's exit statuses: each outcome of a run has its own, so that a caller can tell a
// finished conversion from a failed or interrupted one.
namespace mergeloom {

inline constexpr int kExitCompleted = 0;  // the completion report (batch: every database)
inline constexpr int kExitFailed = 1;     // the general error report (batch: any database)
inline constexpr int kExitUsage = 2;      // a bad command line, or a terminal that cannot serve
inline constexpr int kExitBreak = 130;    // Ctrl-Break, or the end of scripted input

}  // namespace mergeloom
