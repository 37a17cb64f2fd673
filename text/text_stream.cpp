#include "text_stream.h"

#include <limits>

namespace text {

TextStream::TextStream(Dos& dos, FailureLog& failures, Target target, Access access, Handle handle,
                       std::string name, std::unique_ptr<char[]> buffer, std::size_t block,
                       std::unique_ptr<char[]> raw, bool pass_each_line_feed)
    : dos_(dos),
      failures_(failures),
      target_(target),
      access_(access),
      handle_(handle),
      name_(std::move(name)),
      buffer_(std::move(buffer)),
      block_(block),
      raw_(std::move(raw)),
      pass_each_line_feed_(pass_each_line_feed),
      zero_seen_(!is_disk(target)),
      plain_from_(is_disk(target) ? 0 : std::numeric_limits<std::size_t>::max()) {}

// From a failure on, the stream stays stopped: reads give the end, writes are dropped.
void TextStream::fail(int error, bool failed) {
  (failed ? error_flag_ : end_flag_) = true;
  failures_.add(is_writing() ? "write" : "read", name_, failure_cause(dos_, error, failed));
}

}  // namespace text
