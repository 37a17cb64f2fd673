#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "ascii.h"
#include "dos.h"
#include "failure_log.h"
#include "targets.h"
#include "utf8_encoding.h"

namespace text {

inline constexpr std::size_t kLineBufferSize = 512;  // a line and its zero byte
inline constexpr std::size_t kMaxLineLength = kLineBufferSize - 1;
inline constexpr std::size_t kStreamBufferSize = 512;       // devices and terminals
inline constexpr std::size_t kDiskBlockSize = 128 * 1024;   // disk files per system call
inline constexpr std::size_t kGatherBlockSize = 64 * 1024;  // the console on a file or pipe

// A reading stream's buffer holds the unread rest of a line (at most its 511 characters) and,
// after it, the next block read.
constexpr std::size_t reading_buffer_size(std::size_t block) {
  return kMaxLineLength + block;
}

// The buffered stream through which a file or a device is read or written, with the text
// translation of its target. Reading (stream_reading.cpp) hands out lines where they lie in the
// buffer; writing (stream_writing.cpp) gathers bytes until they are passed on. Each has one
// general way and inline fast paths for its common cases, which fall back on the general way.
class TextStream {
 public:
  // block: the bytes one read of a reading stream takes (its buffer holds
  // reading_buffer_size(block)), or the size of a writing stream's buffer.
  TextStream(Dos& dos, FailureLog& failures, Target target, Access access, Handle handle,
             std::string name, std::unique_ptr<char[]> buffer, std::size_t block,
             std::unique_ptr<char[]> raw, bool pass_each_line_feed);
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  // read a file line: the next line, up to 511 characters, ending after its LF (CR LF reads as
  // one LF). It is handed out where it lies in the stream's buffer, and the caller may alter it
  // there until the next read. Returns the text and sets size to its length, or nothing at the
  // end of the input; a zero byte may lie inside it (see may_hold_zero).
  inline char* read_file_line(std::size_t& size);

  // A run of whole lines from the reading position on whose bytes read as they stand (see
  // find_plain_run), handed out in place (the caller may alter it there) and taken as read;
  // nothing when the next line has to be read as a file line. Only a disk file has such runs; a
  // block that holds none is not looked at again.
  inline char* next_plain_run(std::size_t& size);

  // read a standard-input line: a file line stored into line without its LF, and a zero byte
  // after it. Nothing at all (no character and no LF) is the end of the input.
  std::optional<std::size_t> read_standard_input_line(char* line);

  // Puts bytes into a writing stream with the stream's translation: to a disk file an LF that
  // does not directly follow a CR goes out as CR LF, to a device every LF does.
  void put(const char* text, std::size_t size);
  void put_byte(char byte) { put(&byte, 1); }
  // put for a text that holds no LF but perhaps as its last byte, as a file line does.
  inline void put_file_line(const char* text, std::size_t size);
  // write a standard-output line: the text, then an LF.
  inline void put_line(const char* text, std::size_t size);
  // Whether a plain run put now goes out exactly as it stands, as its lines would one by one: a
  // disk file whose last byte written is no CR.
  bool writes_plain_runs() const {
    return is_disk(target_) && is_writing() && !last_was_cr_ && !unix_text_;
  }
  // Puts a plain run (after passes that kept each CR LF pair) into a disk file.
  void put_plain_run(const char* run, std::size_t size);

  // From now on the stream writes Unix text: no translation (an LF goes out alone), and with utf8
  // each byte from 128 on as its UTF-8.
  void write_unix_text(const Utf8Encoding* utf8) {
    unix_text_ = true;
    utf8_ = utf8;
  }
  bool writes_unix_text() const { return unix_text_; }

  // Passes on what a console stream has gathered (before a direct write to the same handle).
  void pass_on_console();
  void flush();
  // Passes on what is left and releases the stream's own handle; a failed close of a handle
  // written to is a failed write.
  void close();

  bool is_writing() const { return access_ != Access::read; }
  // Whether a line read may hold a zero byte (else its text runs to the count read).
  bool may_hold_zero() const { return zero_seen_; }
  bool at_end() const { return end_flag_; }
  bool has_error() const { return error_flag_; }
  Handle handle() const { return handle_; }
  Target target() const { return target_; }

 private:
  // Reading
  inline char* line_in_buffer(std::size_t& size);
  char* read_file_line_slowly(std::size_t& size);
  char* long_line_piece(std::size_t& size);
  char* next_plain_run_slowly(std::size_t& size);
  bool refill();
  void keep_unread_rest();
  void refill_disk();
  void refill_device();
  Transfer read_device_bytes(char* into, std::size_t size);
  // Writing
  bool accepts_output() const {
    return !closed_ && is_writing() && !discards_output(target_) && !stopped();
  }
  void put_translated(const char* text, std::size_t size);
  void put_unix(const char* text, std::size_t size);
  void append_utf8(const char* text, std::size_t size);
  void append(const char* bytes, std::size_t size);
  void pass_on();

  bool stopped() const { return end_flag_ || error_flag_; }
  void fail(int error, bool failed);

  Dos& dos_;
  FailureLog& failures_;
  Target target_;
  Access access_;
  Handle handle_;
  std::string name_;
  std::unique_ptr<char[]> buffer_;
  std::size_t block_;
  std::unique_ptr<char[]> raw_;  // device input as it came, before it is cut into lines
  std::size_t raw_pos_ = 0;
  std::size_t raw_end_ = 0;
  bool pass_each_line_feed_;
  std::size_t pos_ = 0;  // reading: the next byte to hand out
  std::size_t end_ = 0;  // the end of what the buffer holds
  bool end_flag_ = false;
  bool error_flag_ = false;
  bool last_was_cr_ = false;
  bool closed_ = false;
  bool unix_text_ = false;
  const Utf8Encoding* utf8_ = nullptr;
  bool zero_seen_;
  std::size_t plain_from_;  // the reading position from which the block is looked at for a run
};

// The fast paths: a line whose LF lies in the buffer, a line that fits into the output buffer.

// The line at the reading position, when its LF lies in the buffer within 511 characters.
inline char* TextStream::line_in_buffer(std::size_t& size) {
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

inline char* TextStream::read_file_line(std::size_t& size) {
  if (char* line = line_in_buffer(size)) return line;
  return read_file_line_slowly(size);
}

inline char* TextStream::next_plain_run(std::size_t& size) {
  if (pos_ < plain_from_) return nullptr;
  return next_plain_run_slowly(size);
}

inline void TextStream::put_file_line(const char* text, std::size_t size) {
  if (!is_disk(target_) || size == 0 || size + 1 >= block_ - end_ || !accepts_output() ||
      unix_text_) {
    return put(text, size);
  }
  char* out = buffer_.get() + end_;
  const bool line_feed = text[size - 1] == kLineFeed;
  const std::size_t before = size - (line_feed ? 1 : 0);
  std::memcpy(out, text, before);
  if (before > 0) last_was_cr_ = text[before - 1] == kCarriageReturn;
  end_ += before;
  if (line_feed) {
    if (!last_was_cr_) buffer_[end_++] = kCarriageReturn;
    buffer_[end_++] = kLineFeed;
    last_was_cr_ = false;
  }
}

// To a device, a text without LF that fits.
inline void TextStream::put_line(const char* text, std::size_t size) {
  if (is_disk(target_) || size + 2 >= block_ - end_ || !accepts_output() || unix_text_ ||
      std::memchr(text, kLineFeed, size) != nullptr) {
    put(text, size);
    return put_byte(kLineFeed);
  }
  char* out = buffer_.get() + end_;
  std::memcpy(out, text, size);
  out[size] = kCarriageReturn;
  out[size + 1] = kLineFeed;
  end_ += size + 2;
  last_was_cr_ = false;
  if (pass_each_line_feed_) pass_on();
}

}  // namespace text
