/*
 * Gathers the stream's bytes in a 64 KiB area and passes them to descriptor 1 when the area fills,
 * on a sync or at the close. All writes go through hand_over, which refuses once a failure is
 * noted, so a later success cannot hide an earlier loss.
 */
#include "standard_output.h"

#include <unistd.h>

#include <cerrno>

#include "signals.h"
#include "standard_descriptors.h"
#include "write_all.h"

namespace mergeloom {

namespace {

// Smaller than a batch's window of output (kBatchBytes): the output of --stdout is handed over
// as it comes, only short lines are gathered.
constexpr std::size_t kGathered = 64 * 1024;

}  // namespace

StandardOutput::StandardOutput(bool closed_at_start, ClosedPipe closed_pipe)
    : closed_at_start_(closed_at_start), closed_pipe_(closed_pipe), area_(new char[kGathered]) {
  setp(area_.get(), area_.get() + kGathered);
}

bool StandardOutput::hand_over(std::string_view bytes) {
  if (host_error() != 0) return false;
  // Checked before the closed descriptor, so handing over nothing is no failure there.
  if (bytes.empty()) return true;
  if (closed_at_start_) {
    note_failure(EBADF);
    return false;
  }
  const dostools::host::Written written = dostools::host::write_all(STDOUT_FILENO, bytes);
  if (written.whole(bytes.size())) return true;
  // A short write that gives no cause still counts as a failure, as EIO.
  const int error = written.error == 0 ? EIO : written.error;
  if (error == EPIPE && closed_pipe_ == ClosedPipe::kEndsRun) ignored_signals::end_by_broken_pipe();
  note_failure(error);
  return false;
}

bool StandardOutput::hand_over_gathered() {
  const bool handed =
      hand_over(std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())));
  // The area is emptied even after a failure: those bytes are dropped, not tried again.
  setp(area_.get(), area_.get() + kGathered);
  return handed;
}

StandardOutput::int_type StandardOutput::overflow(int_type c) {
  if (!hand_over_gathered()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize StandardOutput::xsputn(const char* bytes, std::streamsize count) {
  const auto size = static_cast<std::size_t>(count);
  if (size <= static_cast<std::size_t>(epptr() - pptr())) {
    traits_type::copy(pptr(), bytes, size);
    pbump(static_cast<int>(count));
    return count;
  }
  // What is gathered goes first to keep the order: with 60000 bytes held, 10000 more do not fit,
  // so the 60000 are written and the 10000 gathered. A piece of 65536 or more is written directly.
  if (!hand_over_gathered()) return 0;
  if (size >= kGathered) return hand_over(std::string_view(bytes, size)) ? count : 0;
  traits_type::copy(pptr(), bytes, size);
  pbump(static_cast<int>(count));
  return count;
}

int StandardOutput::sync() {
  return hand_over_gathered() ? 0 : -1;
}

bool StandardOutput::close() {
  // A repeated call reports the same outcome without closing the descriptor again.
  if (closed_) return host_error() == 0;
  hand_over_gathered();
  closed_ = true;
  if (const int error = dostools::host::close_standard_output()) note_failure(error);
  return host_error() == 0;
}

}  // namespace mergeloom
