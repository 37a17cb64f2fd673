/*
 * Sets up the state a text stream is built on and records its failures, both in its flags and in
 * the shared log.
 */
#include "text_stream.h"

namespace text {

TextStream::TextStream(Dos& dos, FailureLog& failures, Target target, Access access, Handle handle,
                       std::string name, std::unique_ptr<char[]> buffer, std::size_t block)
    : dos_(dos),
      failures_(failures),
      target_(target),
      access_(access),
      handle_(handle),
      name_(std::move(name)),
      buffer_(std::move(buffer)),
      block_(block) {}

// With failed false the end flag is set instead of the error flag; the log gets an entry either
// way.
void TextStream::fail(int error, bool failed) {
  (failed ? error_flag_ : end_flag_) = true;
  failures_.add(is_writing() ? "write" : "read", name_, failure_cause(dos_, error, failed));
}

}  // namespace text
