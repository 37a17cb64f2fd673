#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "ascii.h"
#include "text_stream.h"

namespace text {

// A reading stream's buffer holds the unread rest of a line (at most its 511 characters) and,
// after it, the next block read.
constexpr std::size_t reading_buffer_size(std::size_t block) {
  return kMaxLineLength + block;
}

// The stream a file or a device is read through, with the text translation of its target: the
// buffer is filled by the target's own piece (a disk file's block, a device's line, nothing from
// the printer and NUL), and lines are handed out where they lie in it. The line whose LF lies in
// the buffer is the inline fast path; every other case goes the one general way.
class TextReader final : public TextStream {
 public:
  // block: the bytes one read takes (the buffer holds reading_buffer_size(block)); raw: a device's
  // input as it came, before it is cut into lines.
  TextReader(Dos& dos, FailureLog& failures, Target target, Handle handle, std::string name,
             std::unique_ptr<char[]> buffer, std::size_t block, std::unique_ptr<char[]> raw);

  // read a file line: the next line, up to 511 characters, ending after its LF (CR LF reads as
  // one LF). It is handed out where it lies in the stream's buffer, and the caller may alter it
  // there until the next read. Returns the text and sets size to its length, or nothing at the
  // end of the input; a zero byte may lie inside it (see may_hold_zero).
  inline char* read_file_line(std::size_t& size);

  // A run of whole lines from the reading position on whose bytes read as they stand (see
  // find_plain_run), handed out in place (the caller may alter it there) and taken as read;
  // nothing when the next line has to be read as a file line. Only a disk file has such runs; a
  // block that holds none is not looked at again.
  char* next_plain_run(std::size_t& size);

  // read a standard-input line: a file line stored into line without its LF, and a zero byte
  // after it. Nothing at all (no character and no LF) is the end of the input.
  std::optional<std::size_t> read_standard_input_line(char* line);

  // Whether a line read may hold a zero byte (else its text runs to the count read).
  bool may_hold_zero() const { return zero_seen_; }

 private:
  inline char* line_in_buffer(std::size_t& size);
  char* read_file_line_slowly(std::size_t& size);
  char* long_line_piece(std::size_t& size);
  bool refill();
  void keep_unread_rest();
  void refill_disk();
  void refill_device();
  Transfer read_device_bytes(char* into, std::size_t size);

  std::unique_ptr<char[]> raw_;  // device input as it came, before it is cut into lines
  std::size_t raw_pos_ = 0;
  std::size_t raw_end_ = 0;
  std::size_t pos_ = 0;  // the next byte to hand out
  bool zero_seen_;
  std::size_t plain_from_;  // the reading position from which the block is looked at for a run
};

// The line at the reading position, when its LF lies in the buffer within 511 characters.
inline char* TextReader::line_in_buffer(std::size_t& size) {
  if (pos_ == end_) return nullptr;
  char* s = buffer_.get() + pos_;
  const std::size_t rest = end_ - pos_;
  const void* found = std::memchr(s, kLineFeed, rest < kMaxLineLength ? rest : kMaxLineLength);
  if (found == nullptr) return nullptr;
  const auto before = static_cast<std::size_t>(static_cast<const char*>(found) - s);
  pos_ += before + 1;
  if (before > 0 && s[before - 1] == kCarriageReturn) {
    s[before - 1] = kLineFeed;  // CR LF is one LF
    size = before;
  } else {
    size = before + 1;
  }
  return s;
}

inline char* TextReader::read_file_line(std::size_t& size) {
  if (char* line = line_in_buffer(size)) return line;
  return read_file_line_slowly(size);
}

}  // namespace text
