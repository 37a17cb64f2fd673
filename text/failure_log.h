#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "dos.h"

namespace text {

// How the standard handles are named in the messages.
inline constexpr std::string_view kStandardInputName = "standard input";
inline constexpr std::string_view kStandardOutputName = "standard output";
inline constexpr std::string_view kStandardErrorName = "standard error";

// The verb of a failed open in the failure report ("Cannot open NAME: CAUSE.").
inline constexpr std::string_view kOpenVerb = "open";

// How every line of the host's own begins, outside the DOS program's messages.
inline constexpr std::string_view kHostLinePrefix = "text: ";

// A line of the host's own about a file: "text: NAME: WHAT", the name shown safely.
std::string host_line(std::string_view name, std::string_view what);

// The cause of a read or write that moved fewer bytes than asked: the system's, or that the write
// was cut short.
std::string failure_cause(Dos& dos, int error, bool failed);

// Failed opens, reads, writes and closes, kept for the report at the end of the run: one line
// per file and direction. A failed open gives the cause beside the DOS program's own message,
// "Cannot open NAME: CAUSE."; every other failure is the host's own line, "text: NAME: CAUSE".
class FailureLog {
 public:
  void add(std::string_view verb, std::string_view name, std::string cause);
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  const std::string& line(std::size_t i) const { return lines_[i]; }

 private:
  static constexpr std::size_t kCapacity = 8;
  std::array<std::string, kCapacity> lines_;
  std::array<std::string, kCapacity> keys_;  // the verb and the name of each line
  std::size_t count_ = 0;
};

}  // namespace text
