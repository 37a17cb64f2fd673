// Writing a text stream: bytes are translated into the buffer and passed on when it is full, at
// every LF for a stream with the console flag, and when the stream is closed.
#include "text_writer.h"

#include <algorithm>

namespace text {
namespace {

constexpr char kCrLf[] = {kCarriageReturn, kLineFeed};

}  // namespace

TextWriter::TextWriter(Dos& dos, FailureLog& failures, Target target, Access access, Handle handle,
                       std::string name, std::unique_ptr<char[]> buffer, std::size_t block,
                       bool pass_each_line_feed)
    : TextStream(dos, failures, target, access, handle, std::move(name), std::move(buffer), block),
      pass_each_line_feed_(pass_each_line_feed) {}

void TextWriter::pass_on() {
  if (end_ == 0) return;
  const std::size_t size = end_;
  end_ = 0;
  if (stopped()) return;
  const Transfer sent = dos_.write(handle_, buffer_.get(), size);
  if (sent.count < size) fail(sent.error, sent.failed);
}

// Into the buffer, passing it on each time it is full.
void TextWriter::append(const char* bytes, std::size_t size) {
  if (size < block_ - end_) {
    std::memcpy(buffer_.get() + end_, bytes, size);
    end_ += size;
    return;
  }
  while (size > 0 && !stopped()) {
    const std::size_t part = std::min(size, block_ - end_);
    std::memcpy(buffer_.get() + end_, bytes, part);
    end_ += part;
    bytes += part;
    size -= part;
    if (end_ == block_) pass_on();
  }
}

void TextWriter::put_translated(const char* text, std::size_t size) {
  const bool disk = is_disk(target_);
  while (size > 0 && !stopped()) {
    const void* found = std::memchr(text, kLineFeed, size);
    const std::size_t before =
        found ? static_cast<std::size_t>(static_cast<const char*>(found) - text) : size;
    if (before > 0) {
      append(text, before);
      last_was_cr_ = text[before - 1] == kCarriageReturn;
    }
    if (found == nullptr) return;
    if (disk && last_was_cr_) {
      append(&kLineFeed, 1);
    } else {
      append(kCrLf, sizeof kCrLf);
    }
    last_was_cr_ = false;
    if (pass_each_line_feed_) pass_on();
    text += before + 1;
    size -= before + 1;
  }
}

// Unix text: the bytes as they are (or their UTF-8), passed on after each LF where the console
// asks for it.
void TextWriter::put_unix(const char* text, std::size_t size) {
  while (size > 0 && !stopped()) {
    const void* found = pass_each_line_feed_ ? std::memchr(text, kLineFeed, size) : nullptr;
    const std::size_t part =
        found ? static_cast<std::size_t>(static_cast<const char*>(found) - text) + 1 : size;
    if (utf8_ != nullptr) {
      append_utf8(text, part);
    } else {
      append(text, part);
    }
    if (found) pass_on();
    text += part;
    size -= part;
  }
}

void TextWriter::append_utf8(const char* text, std::size_t size) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < dostools::kFirstNonAscii) continue;
    append(text + from, i - from);
    const std::string_view bytes = utf8_->text(c);
    append(bytes.data(), bytes.size());
    from = i + 1;
  }
  append(text + from, size - from);
}

void TextWriter::put(const char* text, std::size_t size) {
  if (!accepts_output()) return;
  if (unix_text_) return put_unix(text, size);
  put_translated(text, size);
}

// A plain run goes out as it stands (each lone LF as CR LF): its lines' CR LF pairs are what
// they would be written as, to a disk file whose last byte written is no CR (after a CR, a run's
// first CR LF would go out as a lone LF) and to a device that is not passed on at every LF.
// Otherwise, and as Unix text, each of its lines goes out as the line it reads as: its CR LF as
// one LF, put the general way.
void TextWriter::put_plain_run(const char* run, std::size_t size, bool lone_line_feeds) {
  if (!accepts_output() || size == 0) return;
  if (!unix_text_ && !pass_each_line_feed_ && !(is_disk(target_) && last_was_cr_)) {
    if (lone_line_feeds) {
      append_with_carriage_returns(run, size);
    } else {
      append(run, size);
    }
    last_was_cr_ = false;
    return;
  }
  while (size > 0 && !stopped()) {
    const void* found = std::memchr(run, kLineFeed, size);
    const std::size_t line =
        found ? static_cast<std::size_t>(static_cast<const char*>(found) - run) + 1 : size;
    const bool crlf = line >= 2 && run[line - 2] == kCarriageReturn && run[line - 1] == kLineFeed;
    put(run, crlf ? line - 2 : line);
    if (crlf) put_byte(kLineFeed);
    run += line;
    size -= line;
  }
}

// The run's lines with a CR put before each lone LF.
void TextWriter::append_with_carriage_returns(const char* run, std::size_t size) {
  while (size > 0 && !stopped()) {
    const void* found = std::memchr(run, kLineFeed, size);
    const std::size_t line =
        found ? static_cast<std::size_t>(static_cast<const char*>(found) - run) + 1 : size;
    const bool lone = found != nullptr && (line == 1 || run[line - 2] != kCarriageReturn);
    if (lone) {
      append(run, line - 1);
      append(kCrLf, sizeof kCrLf);
    } else {
      append(run, line);
    }
    run += line;
    size -= line;
  }
}

void TextWriter::pass_on_console() {
  if (target_ == Target::console) pass_on();
}

void TextWriter::flush() {
  if (!closed_) pass_on();
}

void TextWriter::close() {
  if (closed_) return;
  flush();
  closed_ = true;
  if (!owns_handle(target_, access_) || handle_ == kNoHandle) return;
  const int error = dos_.close(handle_);
  if (error != 0) fail(error, true);
}

}  // namespace text
