#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "ascii.h"
#include "common_names.h"
#include "text_stream.h"

namespace text {

// The stream a file or a device is written through, with the text translation of its target:
// bytes are translated into the buffer and passed on when it is full, at every LF for a stream
// with the console flag, and when the stream is closed. A file line that fits into the buffer is
// the inline fast path; every other case goes the one general way, put.
class TextWriter final : public TextStream {
 public:
  // block: the size of the buffer; pass_each_line_feed: the console flag.
  TextWriter(Dos& dos, FailureLog& failures, Target target, Access access, Handle handle,
             std::string name, std::unique_ptr<char[]> buffer, std::size_t block,
             bool pass_each_line_feed);

  // Puts bytes into the stream with its translation: to a disk file an LF that does not directly
  // follow a CR goes out as CR LF, to a device every LF does; Unix text goes out as it is.
  void put(const char* text, std::size_t size);
  void put_byte(char byte) { put(&byte, 1); }
  // put for a text that holds no LF but perhaps as its last byte, as a file line does.
  inline void put_file_line(const char* text, std::size_t size);
  // write a standard-output line: the text, then an LF.
  inline void put_line(const char* text, std::size_t size);
  // Puts a plain run (whole lines, each ending in CR LF, or with lone_line_feeds in CR LF or a
  // lone LF, and holding no other CR, as the readers' next_plain_run hand out): the bytes its
  // lines would give one by one as lines written with their line end.
  void put_plain_run(const char* run, std::size_t size, bool lone_line_feeds = false);

  // From now on the stream writes Unix text: no translation (an LF goes out alone), and with utf8
  // each byte from 128 on as its UTF-8 in that page.
  void write_unix_text(const CodePage* utf8) {
    unix_text_ = true;
    utf8_ = utf8;
  }

  // Passes on what a console stream has gathered (before a direct write to the same handle).
  void pass_on_console();
  void flush();
  // Passes on what is left and releases the stream's own handle; a failed close of a handle
  // written to is a failed write.
  void close();

 private:
  bool accepts_output() const { return !closed_ && !discards_output(target_) && !stopped(); }
  void put_translated(const char* text, std::size_t size);
  void put_unix(const char* text, std::size_t size);
  void append_utf8(const char* text, std::size_t size);
  void append(const char* bytes, std::size_t size);
  void append_with_carriage_returns(const char* run, std::size_t size);
  void pass_on();

  const bool pass_each_line_feed_;
  bool last_was_cr_ = false;
  bool closed_ = false;
  bool unix_text_ = false;
  const CodePage* utf8_ = nullptr;
};

inline void TextWriter::put_file_line(const char* text, std::size_t size) {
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
inline void TextWriter::put_line(const char* text, std::size_t size) {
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
