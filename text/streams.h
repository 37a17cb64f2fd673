#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ascii.h"
#include "dos.h"

namespace text {

inline constexpr std::size_t kLineBufferSize = 512;  // a line and its zero byte
inline constexpr std::size_t kMaxLineLength = kLineBufferSize - 1;
inline constexpr std::size_t kStreamBufferSize = 512;       // devices and terminals
inline constexpr std::size_t kDiskBlockSize = 128 * 1024;   // disk files per system call
inline constexpr std::size_t kGatherBlockSize = 64 * 1024;  // the console on a file or pipe
inline constexpr std::size_t kMaxOpenStreams = 16;

// What a stream's name stands for.
enum class Target { console, con, auxiliary, printer, nul, file };

struct NameTarget {
  Target target = Target::file;
  std::string_view path;  // the host path of a file: the name without its drive letter
};

// The empty name is the console; CON, AUX, COM1, LPT1, PRN and NUL (any case, an optional drive
// letter and colon before, an optional colon after) are devices; anything else is a file.
NameTarget classify_name(std::string_view name);

// Failed reads and writes, kept for the report at the end of the run.
class FailureLog {
 public:
  void add(std::string_view verb, std::string_view name, std::string cause);
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  const std::string& line(std::size_t i) const { return lines_[i]; }

 private:
  static constexpr std::size_t kCapacity = 8;
  std::array<std::string, kCapacity> lines_;
  std::size_t count_ = 0;
};

class TextStream {
 public:
  TextStream(Dos& dos, FailureLog& failures, Target target, Access access, Handle handle,
             std::string name, std::unique_ptr<char[]> buffer, std::size_t capacity,
             std::unique_ptr<char[]> raw, bool pass_each_line_feed);
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  // read a file line: up to 511 characters, ending after an LF, which stays; a zero byte
  // follows. Returns the count stored; 0 is the end of the input.
  std::size_t read_file_line(char* line);

  // The same line, handed out where it lies: in place in the stream's block when it lies there
  // whole (the caller may alter it there), else copied into line. Returns the text and sets size
  // to its length (a zero byte may follow it or not), or nothing at the end of the input.
  inline char* next_file_line(char* line, std::size_t& size);

  // A run of whole lines from the reading position on whose bytes read as they stand (see
  // find_plain_run), handed out in place in the stream's block (the caller may alter it there)
  // and taken as read; nothing when the next line has to be read as a file line. Only a disk file
  // has such runs; a block that holds none is not looked at again.
  inline char* next_plain_run(std::size_t& size);

  // read a standard-input line: up to an LF, which is not stored, or 511 characters. Nothing at
  // all (no character and no LF) is the end of the input.
  std::optional<std::size_t> read_standard_input_line(char* line);

  // Puts bytes into a writing stream with the stream's translation.
  void put(const char* text, std::size_t size);
  void put_text(const char* text);  // up to its zero byte
  // The same for a text that holds no LF but perhaps as its last byte, as a file line does.
  inline void put_file_line(const char* text, std::size_t size);
  // write a standard-output line: the text, then an LF.
  inline void put_line(const char* text, std::size_t size);
  void put_byte(char byte) { put(&byte, 1); }
  // Whether a plain run put now goes out exactly as it stands, as its lines would one by one: a
  // disk file whose last byte written is no CR.
  bool writes_plain_runs() const {
    return target_ == Target::file && access_ != Access::read && !last_was_cr_;
  }
  // Puts a plain run (after passes that kept each CR LF pair) into a disk file.
  void put_plain_run(const char* run, std::size_t size);

  // Passes on what a console stream has gathered (before a direct write to the same handle).
  void pass_on_console();
  void flush();
  void close();

  bool is_writing() const { return access_ != Access::read; }
  bool is_console() const { return target_ == Target::console; }
  // Whether a line read may hold a zero byte (else its text runs to the count read).
  bool may_hold_zero() const { return zero_seen_; }
  bool at_end() const { return end_flag_; }
  bool has_error() const { return error_flag_; }
  Handle handle() const { return handle_; }
  Target target() const { return target_; }

 private:
  struct Line {
    std::size_t stored = 0;
    bool line_feed = false;
  };
  Line take_line(char* line, bool keep_line_feed);
  char* next_file_line_slowly(char* line, std::size_t& size);
  char* next_plain_run_slowly(std::size_t& size);
  void put_file_line_slowly(const char* text, std::size_t size);
  int take_byte_after_cr();
  bool refill();
  bool refill_disk();
  bool refill_device();
  Transfer read_device_bytes(char* into, std::size_t size);
  void put_translated(const char* text, std::size_t size);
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
  std::size_t capacity_;
  std::unique_ptr<char[]> raw_;  // device input as it came, before it is cut into lines
  std::size_t raw_pos_ = 0;
  std::size_t raw_end_ = 0;
  bool pass_each_line_feed_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool end_flag_ = false;
  bool error_flag_ = false;
  bool last_was_cr_ = false;
  bool closed_ = false;
  bool zero_seen_;
  std::size_t plain_from_;  // the reading position from which the block is looked at for a run
};

// The common cases of a file line, read and written, handed over without a call: a line that lies
// whole in the input block, and a line that fits into the output buffer.
inline char* TextStream::next_file_line(char* line, std::size_t& size) {
  if (target_ == Target::file && pos_ < end_) {
    char* s = buffer_.get() + pos_;
    const std::size_t limit = end_ - pos_ < kMaxLineLength ? end_ - pos_ : kMaxLineLength;
    if (void* found = std::memchr(s, '\n', limit)) {
      const auto before = static_cast<std::size_t>(static_cast<char*>(found) - s);
      pos_ += before + 1;
      if (before > 0 && s[before - 1] == '\r') {
        s[before - 1] = '\n';  // CR LF is one LF
        size = before;
      } else {
        size = before + 1;
      }
      return s;
    }
  }
  return next_file_line_slowly(line, size);
}

inline char* TextStream::next_plain_run(std::size_t& size) {
  if (pos_ < plain_from_) return nullptr;
  return next_plain_run_slowly(size);
}

inline void TextStream::put_file_line(const char* text, std::size_t size) {
  if (target_ != Target::file || size == 0 || size + 1 >= capacity_ - end_ || closed_ ||
      stopped() || access_ == Access::read) {
    return put_file_line_slowly(text, size);
  }
  char* out = buffer_.get() + end_;
  const bool line_feed = text[size - 1] == '\n';
  const std::size_t before = size - (line_feed ? 1 : 0);
  std::memcpy(out, text, before);
  if (before > 0) last_was_cr_ = text[before - 1] == '\r';
  end_ += before;
  if (line_feed) {
    if (!last_was_cr_) buffer_[end_++] = '\r';
    buffer_[end_++] = '\n';
    last_was_cr_ = false;
  }
}

inline void TextStream::put_line(const char* text, std::size_t size) {
  // The common case: a text without LF that fits, to a stream that translates every LF.
  if (target_ == Target::file || target_ == Target::nul || size + 2 >= capacity_ - end_ ||
      closed_ || stopped() || access_ == Access::read || std::memchr(text, '\n', size) != nullptr) {
    put(text, size);
    return put_byte('\n');
  }
  char* out = buffer_.get() + end_;
  std::memcpy(out, text, size);
  out[size] = '\r';
  out[size + 1] = '\n';
  end_ += size + 2;
  last_was_cr_ = false;
  if (pass_each_line_feed_) pass_on();
}

// The table of open streams. Streams stay open until the run ends.
class Streams {
 public:
  explicit Streams(Dos& dos) : dos_(dos) {}

  // Opens a stream, or gives nothing when the name cannot be opened, 16 streams are open or no
  // memory is left. console names the standard handle that the empty name stands for.
  TextStream* open(std::string_view name, Access access, Handle console = kStandardOutput);

  // Whether name denotes the file that stream reads (same device and inode).
  bool is_same_file(const TextStream& stream, std::string_view name);

  // The end of the run: every writing stream is flushed, then closed, in the order of opening,
  // and the DOS standard output is closed; the failures (a failed close is a failed write) are
  // reported on standard error, which is closed last. Returns whether any read, write or close
  // failed.
  bool finish(TextStream* standard_error);

  FailureLog& failures() { return failures_; }
  Dos& dos() { return dos_; }

 private:
  void close_standard_output();

  Dos& dos_;
  FailureLog failures_;
  std::array<std::unique_ptr<TextStream>, kMaxOpenStreams> streams_;
  std::size_t count_ = 0;
};

// read a console line: the DOS standard input, read directly and without echo, top bits
// cleared; CR LF ends a line, the end-of-file mark (or the end of standard input) ends the input.
class ConsoleReader {
 public:
  ConsoleReader(Dos& dos, FailureLog& failures, std::unique_ptr<char[]> block);
  // Fills line (at most 511 characters and a zero byte) and sets length to the count stored;
  // returns true when the input ended. The characters before an end-of-file mark are not a line;
  // those before the end of the input itself (no mark) are its last line, see ends_in_last_line.
  bool read_console_line(char* line, std::size_t& length);
  // After the input ended: whether it ended without an end-of-file mark after unfinished text,
  // which the line then holds, a last line that has no line end.
  bool ends_in_last_line() const { return last_line_; }
  // Whether the last line holds a zero byte (else its text runs to the count stored).
  bool may_hold_zero() const { return line_zero_; }

 private:
  bool take_line(char* line, std::size_t& stored);
  bool end_of_input(std::size_t stored);
  int next_byte();
  bool refill();

  Dos& dos_;
  FailureLog& failures_;
  std::unique_ptr<char[]> block_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  unsigned char look_ahead_ = 0;  // 0 is empty
  bool line_zero_ = false;        // the last line holds a zero byte
  bool last_line_ = false;        // the input ended, without a mark, after unfinished text
};

inline constexpr std::size_t kConsoleBlockSize = kDiskBlockSize;

// The end-of-file mark sent straight to the DOS standard output (function 06h); what the
// console stream gathered is passed on first.
void write_mark_to_standard_output(Dos& dos, FailureLog& failures, TextStream& standard_output);

}  // namespace text
