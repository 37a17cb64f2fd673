/*
 * Hands each block of bytes to the stream and tests its state after every write and after the
 * final flush, so a failure surfaces at once as BatchFailure.
 */
#include "stream_output.h"

#include "batch_failure.h"
#include "host_stream_buffer.h"

namespace mergeloom {

namespace {

constexpr char kInterrupted[] = "interrupted; what was written to it stays";
constexpr char kCannotWrite[] = "cannot be written";

}  // namespace

void StreamSink::fail() const {
  const int host_error = host_error_of(out_);
  throw BatchFailure{shown_, host_error != 0 ? host_cause(host_error) : kCannotWrite};
}

void StreamSink::write(std::string_view bytes) {
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out_) fail();
}

void StreamSink::close() {
  // Bytes still held in the buffer can fail only now.
  out_.flush();
  if (!out_) fail();
}

const char* StreamSink::interrupted() const {
  return kInterrupted;
}

}  // namespace mergeloom
