// Reading a text stream: the buffer is filled by the target's own piece (a disk file's block, a
// device's line, nothing from the printer and NUL), and lines are handed out where they lie in it.
#include "text_reader.h"

#include <array>
#include <limits>

#include "plain_lines.h"

namespace text {

TextReader::TextReader(Dos& dos, FailureLog& failures, Target target, Handle handle,
                       std::string name, std::unique_ptr<char[]> buffer, std::size_t block,
                       std::unique_ptr<char[]> raw)
    : TextStream(dos, failures, target, Access::read, handle, std::move(name), std::move(buffer),
                 block),
      raw_(std::move(raw)),
      zero_seen_(!is_disk(target)),
      plain_from_(is_disk(target) ? 0 : std::numeric_limits<std::size_t>::max()) {}

// No LF lies within reach of the reading position: the line runs on past what the buffer holds
// (more is read after it and the line looked for again), or it is longer than 511 characters, or
// the input ends without a line end after it, which makes it the last line.
char* TextReader::read_file_line_slowly(std::size_t& size) {
  for (;;) {
    const std::size_t rest = end_ - pos_;
    // A CR as the 511th character needs the byte after it, to tell whether it ends the line.
    const bool piece_known =
        rest > kMaxLineLength ||
        (rest == kMaxLineLength && buffer_[pos_ + kMaxLineLength - 1] != kCarriageReturn);
    if (piece_known) return long_line_piece(size);
    if (!refill()) break;
    if (char* line = line_in_buffer(size)) return line;
  }
  if (pos_ == end_) return nullptr;
  char* last = buffer_.get() + pos_;
  size = end_ - pos_;
  pos_ = end_;
  return last;
}

// The next 511 characters of a longer line; a CR LF at their end counts as its LF.
char* TextReader::long_line_piece(std::size_t& size) {
  char* s = buffer_.get() + pos_;
  size = kMaxLineLength;
  pos_ += kMaxLineLength;
  if (s[kMaxLineLength - 1] == kCarriageReturn && end_ > pos_ && buffer_[pos_] == kLineFeed) {
    s[kMaxLineLength - 1] = kLineFeed;
    ++pos_;
  }
  return s;
}

char* TextReader::next_plain_run(std::size_t& size) {
  if (pos_ < plain_from_) return nullptr;  // this block was looked at up to there
  if (!is_disk(target_) || (pos_ == end_ && !refill())) return nullptr;
  char* s = buffer_.get() + pos_;
  const std::size_t rest = end_ - pos_;
  const PlainRun run = find_plain_run(s, rest);
  // A block whose next line already breaks a run goes line by line to its end.
  plain_from_ = run.length == 0 || run.looked == rest ? end_ : pos_ + run.looked;
  if (run.length == 0) return nullptr;
  pos_ += run.length;
  size = run.length;
  return s;
}

std::optional<std::size_t> TextReader::read_standard_input_line(char* line) {
  std::size_t size = 0;
  const char* text = read_file_line(size);
  if (text == nullptr) return std::nullopt;
  if (text[size - 1] == kLineFeed) --size;  // a zero byte takes its place
  std::memcpy(line, text, size);
  line[size] = '\0';
  return size;
}

// Filling the buffer

// Keeps the unread rest at the start of the buffer and reads what comes next after it; whether
// anything came.
bool TextReader::refill() {
  if (stopped()) return false;
  keep_unread_rest();
  const std::size_t before = end_;
  if (is_disk(target_)) {
    refill_disk();
  } else if (reads_device(target_)) {
    refill_device();
  } else {
    end_flag_ = true;  // the printer and NUL give the end of the input at once
  }
  return end_ > before;
}

void TextReader::keep_unread_rest() {
  const std::size_t rest = end_ - pos_;
  if (rest > 0 && pos_ > 0) std::memmove(buffer_.get(), buffer_.get() + pos_, rest);
  pos_ = 0;
  end_ = rest;
}

// A disk file is read a block at a time; the end-of-file mark ends the input, and nothing after
// it is handed out.
void TextReader::refill_disk() {
  char* block = buffer_.get() + end_;
  const Transfer got = dos_.read(handle_, block, block_);
  if (got.failed) return fail(got.error, true);
  if (got.count == 0) {
    end_flag_ = true;
    return;
  }
  std::size_t count = got.count;
  if (const void* mark = std::memchr(block, kEndOfFileMark, count)) {
    count = static_cast<std::size_t>(static_cast<const char*>(mark) - block);
    end_flag_ = true;
  }
  if (!zero_seen_ && std::memchr(block, '\0', count) != nullptr) zero_seen_ = true;
  end_ += count;
  plain_from_ = 0;
}

Transfer TextReader::read_device_bytes(char* into, std::size_t size) {
  if (target_ == Target::auxiliary) return dos_.read(handle_, into, size);
  return dos_.read_keys(into, size);
}

// A device gives at most one line per read: CR ends it and arrives as LF (the keyboard echoes
// it as CR LF, the auxiliary port is sent an LF), the end-of-file mark discards the line and ends
// the input, and 512 characters without CR are handed out as they are.
void TextReader::refill_device() {
  const bool echoes = echoes_input(target_);
  char* line = buffer_.get() + end_;
  std::array<char, kStreamBufferSize + 2> echo;
  std::size_t echoed = 0;
  std::size_t length = 0;
  while (length < block_) {
    if (raw_pos_ == raw_end_) {
      const Transfer got = read_device_bytes(raw_.get(), kStreamBufferSize);
      if (got.count == 0) {
        if (got.failed) {
          fail(got.error, true);
        } else {
          end_flag_ = true;
        }
        break;
      }
      raw_pos_ = 0;
      raw_end_ = got.count;
    }
    const char c = raw_[raw_pos_++];
    if (c == kEndOfFileMark) {
      length = 0;
      end_flag_ = true;
      break;
    }
    if (c == kCarriageReturn) {
      line[length++] = kLineFeed;
      if (echoes) {
        echo[echoed++] = kCarriageReturn;
        echo[echoed++] = kLineFeed;
      } else {
        dos_.write(handle_, &kLineFeed, 1);
      }
      break;
    }
    line[length++] = c;
    if (echoes) echo[echoed++] = c;
  }
  if (echoed > 0) dos_.echo_keys(echo.data(), echoed);
  end_ += length;
}

}  // namespace text
