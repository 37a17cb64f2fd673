#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "dos.h"
#include "failure_log.h"
#include "targets.h"

namespace text {

inline constexpr std::size_t kLineBufferSize = 512;  // a line and its zero byte
inline constexpr std::size_t kMaxLineLength = kLineBufferSize - 1;
inline constexpr std::size_t kStreamBufferSize = 512;      // devices and terminals
inline constexpr std::size_t kDiskBlockSize = 128 * 1024;  // disk files per system call
// The console on a file or pipe: at most what a pipe holds by default, so that a write into a
// pipe is taken at once while the other end reads, and the two sides run together.
inline constexpr std::size_t kGatherBlockSize = 64 * 1024;

// What a reading stream and a writing stream share: the handle of a file or a device (or none),
// the name its failures are reported under, its target, the failure log, and the buffer. A
// stream's direction is fixed when it is opened: TextReader (text_reader.h) reads lines,
// TextWriter (text_writer.h) writes text.
class TextStream {
 public:
  virtual ~TextStream() = default;
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  bool is_writing() const { return access_ != Access::read; }
  bool at_end() const { return end_flag_; }
  bool has_error() const { return error_flag_; }
  Handle handle() const { return handle_; }
  Target target() const { return target_; }

 protected:
  // block: the bytes one read of a reading stream takes, or the size of a writing stream's buffer.
  TextStream(Dos& dos, FailureLog& failures, Target target, Access access, Handle handle,
             std::string name, std::unique_ptr<char[]> buffer, std::size_t block);

  // From a failure on, the stream stays stopped: reads give the end, writes are dropped. A
  // failure (failed) sets the error flag; a read at the end or a write cut short the end flag.
  void fail(int error, bool failed);
  bool stopped() const { return end_flag_ || error_flag_; }

  Dos& dos_;
  FailureLog& failures_;
  const Target target_;
  const Access access_;
  const Handle handle_;
  const std::string name_;
  std::unique_ptr<char[]> buffer_;
  const std::size_t block_;
  std::size_t end_ = 0;  // the end of what the buffer holds
  bool end_flag_ = false;
  bool error_flag_ = false;
};

}  // namespace text
