#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "drives.h"
#include "row_format.h"

namespace mergeloom {

// A batch conversion's bytes to a stream (standard output), as a new output (no append, no
// commit: what is written is gone). A stream that fails is thrown as BatchFailure for `shown`,
// with the host's cause where the stream's buffer keeps it (HostStreamBuffer).
class StreamSink final : public ByteSink {
 public:
  StreamSink(std::ostream& out, const std::string& shown) : out_(out), shown_(shown) {}

  DosFile& existing() override { return none_; }
  std::uint64_t existing_size() const override { return 0; }
  void begin_at(std::uint64_t) override {}
  void write(std::string_view bytes) override;
  // Flushes the stream.
  void close() override;
  const char* interrupted() const override;

 private:
  [[noreturn]] void fail() const;

  std::ostream& out_;
  const std::string& shown_;
  DosFile none_;  // a new output has nothing before its first row to read
};

}  // namespace mergeloom
