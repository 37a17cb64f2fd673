#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "host_stream_buffer.h"

namespace mergeloom {

// Descriptor 1 as the buffer of the stream that the program's results go to (the help, the
// listings, a batch's report, the output of --stdout): the bytes are gathered and handed to the
// host whole, every write and the close are checked, and the first failure is kept with its
// cause (host_error). After a failure nothing more is written.
class StandardOutput final : public HostStreamBuffer {
 public:
  // What a write into a pipe that nobody reads any more does.
  enum class ClosedPipe {
    kFails,    // the write fails (EPIPE), as any other failure
    kEndsRun,  // the program ends at once, as the default action of SIGPIPE ends it
  };
  // `closed_at_start`: descriptor 1 was closed when the program began (it holds /dev/null since,
  // see standard_descriptors.h): every write fails as it would have there, with EBADF.
  StandardOutput(bool closed_at_start, ClosedPipe closed_pipe);
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  // Hands over what is gathered and closes descriptor 1. False when this or any write before it
  // failed; host_error() says why.
  bool close();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;
  int sync() override;

 private:
  bool hand_over(std::string_view bytes);
  bool hand_over_gathered();

  bool closed_at_start_;
  ClosedPipe closed_pipe_;
  bool closed_ = false;
  // Not cleared when made: a start of the program that writes little does not pay for it.
  std::unique_ptr<char[]> area_;
};

}  // namespace mergeloom
