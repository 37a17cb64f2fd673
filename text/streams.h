#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "dos.h"
#include "failure_log.h"
#include "targets.h"
#include "text_reader.h"
#include "text_stream.h"
#include "text_writer.h"

namespace text {

inline constexpr std::size_t kMaxOpenStreams = 16;

// The table of open streams. Streams stay open until the run ends.
class Streams {
 public:
  explicit Streams(Dos& dos) : dos_(dos) {}

  // Opens a stream for reading, or for writing (access write or append), or gives nothing when
  // the name cannot be opened, 16 streams are open or no memory is left. console names the
  // standard handle that the empty name stands for.
  TextReader* open_reader(std::string_view name, Handle console = kStandardInput);
  TextWriter* open_writer(std::string_view name, Access access = Access::write,
                          Handle console = kStandardOutput);
  // Why the last open gave no stream: the system's cause, too many open streams, or no memory.
  std::string open_failure_cause();

  // The end of the run: every writing stream is flushed, then closed, in the order of opening,
  // and the DOS standard output is closed; the failures (a failed close is a failed write) are
  // reported on standard error, which is closed last. Returns whether any read, write or close
  // failed.
  bool finish(TextWriter* standard_error);

  FailureLog& failures() { return failures_; }
  Dos& dos() { return dos_; }

 private:
  struct Prepared {
    NameTarget named;
    Handle handle = kNoHandle;
    std::unique_ptr<char[]> buffer;
    std::unique_ptr<char[]> raw;
    std::size_t block = 0;
    bool pass_each_line_feed = false;
    std::string shown;
  };
  bool prepare(std::string_view name, Access access, Handle console, Prepared& prepared);
  TextWriter* writer_at(std::size_t i);
  void close_standard_output();

  Dos& dos_;
  FailureLog failures_;
  int open_error_ = 0;
  std::array<std::unique_ptr<TextStream>, kMaxOpenStreams> streams_;
  std::size_t count_ = 0;
};

}  // namespace text
