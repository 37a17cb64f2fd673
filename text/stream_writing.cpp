// Writing a text stream: bytes are translated into the buffer and passed on when it is full, at
// every LF for a stream with the console flag, and when the stream is closed.
#include <algorithm>

#include "text_stream.h"

namespace text {
namespace {

constexpr char kCrLf[] = {kCarriageReturn, kLineFeed};

}  // namespace

void TextStream::pass_on() {
  if (end_ == 0) return;
  const std::size_t size = end_;
  end_ = 0;
  if (stopped()) return;
  const Transfer sent = dos_.write(handle_, buffer_.get(), size);
  if (sent.count < size) fail(sent.error, sent.failed);
}

// Into the buffer, passing it on each time it is full.
void TextStream::append(const char* bytes, std::size_t size) {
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

void TextStream::put_translated(const char* text, std::size_t size) {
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
void TextStream::put_unix(const char* text, std::size_t size) {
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

void TextStream::append_utf8(const char* text, std::size_t size) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < kHighBytes) continue;
    append(text + from, i - from);
    const std::string_view bytes = utf8_->of(c);
    append(bytes.data(), bytes.size());
    from = i + 1;
  }
  append(text + from, size - from);
}

void TextStream::put(const char* text, std::size_t size) {
  if (!accepts_output()) return;
  if (unix_text_) return put_unix(text, size);
  put_translated(text, size);
}

void TextStream::put_plain_run(const char* run, std::size_t size) {
  if (closed_ || stopped() || size == 0) return;
  append(run, size);
  last_was_cr_ = false;
}

void TextStream::pass_on_console() {
  if (is_writing() && target_ == Target::console) pass_on();
}

void TextStream::flush() {
  if (is_writing() && !closed_) pass_on();
}

void TextStream::close() {
  if (closed_) return;
  flush();
  closed_ = true;
  if (!owns_handle(target_, access_) || handle_ == kNoHandle) return;
  const int error = dos_.close(handle_);
  if (error != 0 && is_writing()) fail(error, true);
}

}  // namespace text
