#include "stream_output.h"

#include "batch_failure.h"
#include "host_stream_buffer.h"
#include "row_format.h"

namespace mergeloom {

namespace {

constexpr char kInterrupted[] = "interrupted; what was written to it stays";
constexpr char kCannotWrite[] = "cannot be written";

}  // namespace

void StreamWriter::fail() const {
  const int host_error = host_error_of(out_);
  throw BatchFailure{shown_, host_error != 0 ? host_cause(host_error) : kCannotWrite};
}

StreamWriter::StreamWriter(RowFormat& format, std::ostream& out, const FieldTable& table,
                           const std::string& shown, const std::atomic<bool>* interrupted)
    : format_(format), out_(out), table_(table), shown_(shown), interrupted_(interrupted) {}

void StreamWriter::open() {
  format_.start(none_, 0, table_, shown_, pending_);
}

void StreamWriter::write(std::vector<std::string_view>& values) {
  format_.row(values, pending_);
  if (pending_.size() >= kBatchBytes) flush();
}

void StreamWriter::finish() {
  format_.finish(pending_);
  flush();
  out_.flush();
  if (!out_) fail();
}

void StreamWriter::flush() {
  if (interrupted_ != nullptr && interrupted_->load(std::memory_order_relaxed)) {
    throw BatchFailure{shown_, kInterrupted, true};
  }
  out_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
  if (!out_) fail();
  pending_.clear();
}

}  // namespace mergeloom
