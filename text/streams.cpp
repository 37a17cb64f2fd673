#include "streams.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "ascii.h"
#include "plain_lines.h"

namespace text {
namespace {

constexpr unsigned char kLowBits = 0x7f;
constexpr char kCrLf[] = {kCarriageReturn, kLineFeed};

bool is_drive_letter(char c) { return is_upper_case(upper_case(c)); }

struct DeviceName {
  std::string_view name;
  Target target;
};
constexpr DeviceName kDeviceNames[] = {
    {"CON", Target::con},      {"AUX", Target::auxiliary}, {"COM1", Target::auxiliary},
    {"LPT1", Target::printer}, {"PRN", Target::printer},   {"NUL", Target::nul},
};

std::string console_name(Handle handle) {
  if (handle == kStandardInput) return "standard input";
  if (handle == kStandardError) return "standard error";
  return "standard output";
}

bool reads_device(Target target) {
  return target == Target::console || target == Target::con || target == Target::auxiliary;
}

// Copies the bytes at s into out with their top bits cleared, up to the first CR, or the first
// byte that becomes a CR or an end-of-file mark, or n; returns the count copied. The copying
// loop has no early exit, so that it runs on vectors of bytes. Sets zero when a zero was copied.
std::size_t copy_console_text(const unsigned char* s, std::size_t n, char* out, bool& zero) {
  const void* cr = std::memchr(s, kCarriageReturn, n);
  const std::size_t before =
      cr ? static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - s) : n;
  unsigned char special = 0;
  unsigned char zeros = 0;
  for (std::size_t i = 0; i < before; ++i) {
    const unsigned char c = s[i] & kLowBits;
    out[i] = static_cast<char>(c);
    special |= (c == static_cast<unsigned char>(kCarriageReturn)) |
               (c == static_cast<unsigned char>(kEndOfFileMark));
    zeros |= c == 0;
  }
  std::size_t copied = before;
  if (special != 0) {
    copied = 0;
    for (unsigned char c = s[0] & kLowBits; c != static_cast<unsigned char>(kCarriageReturn) &&
                                            c != static_cast<unsigned char>(kEndOfFileMark);
         c = s[++copied] & kLowBits) {
    }
    zeros = std::memchr(out, 0, copied) != nullptr;
  }
  zero = zero || zeros != 0;
  return copied;
}

}  // namespace

NameTarget classify_name(std::string_view name) {
  if (name.empty()) return {Target::console, {}};
  std::string_view rest = name;
  if (rest.size() >= 2 && is_drive_letter(rest[0]) && rest[1] == ':') rest.remove_prefix(2);
  std::string_view device = rest;
  if (!device.empty() && device.back() == ':') device.remove_suffix(1);
  for (const DeviceName& known : kDeviceNames) {
    if (equals_ignoring_case(device, known.name)) return {known.target, {}};
  }
  return {Target::file, rest};
}

void FailureLog::add(std::string_view verb, std::string_view name, std::string cause) {
  std::string line = "Cannot ";
  line.append(verb).append(" ").append(name).append(": ").append(cause).append(".");
  for (std::size_t i = 0; i < count_; ++i) {
    if (lines_[i].compare(0, line.size() - cause.size() - 1, line, 0,
                          line.size() - cause.size() - 1) == 0) {
      return;  // one report per file and direction
    }
  }
  if (count_ < kCapacity) lines_[count_++] = std::move(line);
}

TextStream::TextStream(Dos& dos, FailureLog& failures, Target target, Access access, Handle handle,
                       std::string name, std::unique_ptr<char[]> buffer, std::size_t capacity,
                       std::unique_ptr<char[]> raw, bool pass_each_line_feed)
    : dos_(dos),
      failures_(failures),
      target_(target),
      access_(access),
      handle_(handle),
      name_(std::move(name)),
      buffer_(std::move(buffer)),
      capacity_(capacity),
      raw_(std::move(raw)),
      pass_each_line_feed_(pass_each_line_feed),
      zero_seen_(target != Target::file),
      plain_from_(target == Target::file ? 0 : std::numeric_limits<std::size_t>::max()) {}

void TextStream::fail(int error, bool failed) {
  (failed ? error_flag_ : end_flag_) = true;
  const bool reading = access_ == Access::read;
  failures_.add(reading ? "read" : "write", name_,
                failed ? dos_.describe(error) : std::string("the write was cut short"));
}

// Reading

bool TextStream::refill() {
  if (stopped()) return false;
  switch (target_) {
    case Target::file:
      return refill_disk();
    case Target::console:
    case Target::con:
    case Target::auxiliary:
      return refill_device();
    case Target::printer:
    case Target::nul:
      break;
  }
  end_flag_ = true;
  return false;
}

// A disk file is read in large blocks; the end-of-file mark ends the input, and nothing after it
// is handed out.
bool TextStream::refill_disk() {
  const Transfer got = dos_.read(handle_, buffer_.get(), capacity_);
  if (got.failed) {
    fail(got.error, true);
    return false;
  }
  if (got.count == 0) {
    end_flag_ = true;
    return false;
  }
  pos_ = 0;
  end_ = got.count;
  plain_from_ = 0;
  if (const void* mark = std::memchr(buffer_.get(), kEndOfFileMark, end_)) {
    end_ = static_cast<std::size_t>(static_cast<const char*>(mark) - buffer_.get());
    end_flag_ = true;
  }
  if (!zero_seen_ && std::memchr(buffer_.get(), '\0', end_) != nullptr) zero_seen_ = true;
  return end_ > 0;
}

Transfer TextStream::read_device_bytes(char* into, std::size_t size) {
  if (target_ == Target::auxiliary) return dos_.read(handle_, into, size);
  return dos_.read_keys(into, size);
}

// A device gives at most one line per read: CR ends it and arrives as LF (an LF goes out through
// the device's output service), the end-of-file mark discards the line and ends the input, and
// 512 characters without CR are handed out as they are.
bool TextStream::refill_device() {
  const bool echoes = target_ != Target::auxiliary;
  std::array<char, kStreamBufferSize + 2> echo;
  std::size_t echoed = 0;
  std::size_t length = 0;
  while (length < kStreamBufferSize) {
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
      buffer_[length++] = kLineFeed;
      if (echoes) {
        echo[echoed++] = kCarriageReturn;
        echo[echoed++] = kLineFeed;
      } else {
        dos_.write(handle_, &kLineFeed, 1);
      }
      break;
    }
    buffer_[length++] = c;
    if (echoes) echo[echoed++] = c;
  }
  if (echoed > 0) dos_.echo_keys(echo.data(), echoed);
  pos_ = 0;
  end_ = length;
  return length > 0;
}

// The CR at pos_ becomes an LF when the next byte of the file is LF, also across a block
// boundary; otherwise it stays a CR.
int TextStream::take_byte_after_cr() {
  ++pos_;
  if (pos_ == end_ && !refill()) return kCarriageReturn;
  if (buffer_[pos_] != kLineFeed) return kCarriageReturn;
  ++pos_;
  return kLineFeed;
}

TextStream::Line TextStream::take_line(char* line, bool keep_line_feed) {
  const bool translates = target_ == Target::file;
  Line taken;
  while (taken.stored < kMaxLineLength) {
    if (pos_ == end_ && !refill()) break;
    const char* s = buffer_.get() + pos_;
    const std::size_t limit = std::min(end_ - pos_, kMaxLineLength - taken.stored);
    if (const void* found = std::memchr(s, kLineFeed, limit)) {
      const auto before = static_cast<std::size_t>(static_cast<const char*>(found) - s);
      const bool crlf = translates && before > 0 && s[before - 1] == kCarriageReturn;
      const std::size_t copied = crlf ? before - 1 : before;
      std::memcpy(line + taken.stored, s, copied);
      taken.stored += copied;
      pos_ += before + 1;
      if (keep_line_feed) line[taken.stored++] = kLineFeed;
      taken.line_feed = true;
      break;
    }
    // No LF in reach: a CR at the end may still pair with an LF beyond it.
    const bool cr_at_end = translates && s[limit - 1] == kCarriageReturn;
    const std::size_t copied = cr_at_end ? limit - 1 : limit;
    std::memcpy(line + taken.stored, s, copied);
    taken.stored += copied;
    pos_ += copied;
    if (cr_at_end) {
      if (take_byte_after_cr() == kLineFeed) {
        if (keep_line_feed) line[taken.stored++] = kLineFeed;
        taken.line_feed = true;
        break;
      }
      line[taken.stored++] = kCarriageReturn;
    }
  }
  line[taken.stored] = '\0';
  return taken;
}

std::size_t TextStream::read_file_line(char* line) {
  return take_line(line, true).stored;
}

char* TextStream::next_file_line_slowly(char* line, std::size_t& size) {
  if (target_ == Target::file && (pos_ < end_ || refill())) {
    char* s = buffer_.get() + pos_;
    const std::size_t limit = std::min(end_ - pos_, kMaxLineLength);
    if (void* found = std::memchr(s, kLineFeed, limit)) {
      const auto before = static_cast<std::size_t>(static_cast<char*>(found) - s);
      pos_ += before + 1;
      if (before > 0 && s[before - 1] == kCarriageReturn) {
        s[before - 1] = kLineFeed;  // CR LF is one LF
        size = before;
      } else {
        size = before + 1;
      }
      return s;
    }
  }
  size = take_line(line, true).stored;
  return size > 0 ? line : nullptr;
}

char* TextStream::next_plain_run_slowly(std::size_t& size) {
  if (target_ != Target::file || (pos_ == end_ && !refill())) return nullptr;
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

std::optional<std::size_t> TextStream::read_standard_input_line(char* line) {
  const Line taken = take_line(line, false);
  if (taken.stored == 0 && !taken.line_feed) return std::nullopt;
  return taken.stored;
}

// Writing

void TextStream::pass_on() {
  if (end_ == 0) return;
  const std::size_t size = end_;
  end_ = 0;
  if (stopped()) return;
  const Transfer sent = dos_.write(handle_, buffer_.get(), size);
  if (sent.count < size) fail(sent.error, sent.failed);
}

void TextStream::append(const char* bytes, std::size_t size) {
  if (size < capacity_ - end_) {
    std::memcpy(buffer_.get() + end_, bytes, size);
    end_ += size;
    return;
  }
  while (size > 0 && !stopped()) {
    const std::size_t part = std::min(size, capacity_ - end_);
    std::memcpy(buffer_.get() + end_, bytes, part);
    end_ += part;
    bytes += part;
    size -= part;
    if (end_ == capacity_) pass_on();
  }
}

// To a disk file an LF that does not directly follow a CR goes out as CR LF; to the console and
// the other devices every LF does.
void TextStream::put_translated(const char* text, std::size_t size) {
  const bool disk = target_ == Target::file;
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

void TextStream::put(const char* text, std::size_t size) {
  if (closed_ || access_ == Access::read || target_ == Target::nul || stopped()) return;
  put_translated(text, size);
}

void TextStream::put_text(const char* text) {
  put(text, std::strlen(text));
}

void TextStream::put_file_line_slowly(const char* text, std::size_t size) {
  if (target_ != Target::file) return put(text, size);
  if (closed_ || access_ == Access::read || stopped() || size == 0) return;
  const bool line_feed = text[size - 1] == kLineFeed;
  const std::size_t before = size - (line_feed ? 1 : 0);
  if (before > 0) {
    append(text, before);
    last_was_cr_ = text[before - 1] == kCarriageReturn;
  }
  if (!line_feed) return;
  if (last_was_cr_) {
    append(&kLineFeed, 1);
  } else {
    append(kCrLf, sizeof kCrLf);
  }
  last_was_cr_ = false;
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

// A failed close of a handle written to may have lost the last bytes: it is a failed write.
void TextStream::close() {
  if (closed_) return;
  flush();
  closed_ = true;
  const bool own_handle = target_ == Target::file || target_ == Target::auxiliary ||
                          (target_ == Target::printer && access_ != Access::read);
  if (!own_handle || handle_ == kNoHandle) return;
  const int error = dos_.close(handle_);
  if (error != 0 && is_writing()) fail(error, true);
}

// The table of streams

TextStream* Streams::open(std::string_view name, Access access, Handle console) {
  if (count_ == kMaxOpenStreams) return nullptr;
  const NameTarget named = classify_name(name);
  const bool reading = access == Access::read;
  Handle handle = kNoHandle;
  int error = 0;
  switch (named.target) {
    case Target::console:
      handle = reading ? kStandardInput : console;
      break;
    case Target::con:
      handle = reading ? kStandardInput : kStandardOutput;
      break;
    case Target::auxiliary:
      handle = dos_.open_device(Device::auxiliary, access, error);
      if (handle == kNoHandle) return nullptr;
      break;
    case Target::printer:
      if (!reading) {
        handle = dos_.open_device(Device::printer, access, error);
        if (handle == kNoHandle) return nullptr;
      }
      break;
    case Target::nul:
      break;
    case Target::file:
      handle = dos_.open_file(named.path, access, error);
      if (handle == kNoHandle) return nullptr;
      break;
  }

  std::size_t capacity = 0;
  bool pass_each_line_feed = false;
  if (named.target == Target::file) {
    capacity = kDiskBlockSize;
  } else if (reading) {
    capacity = reads_device(named.target) ? kStreamBufferSize : 0;
  } else if (named.target != Target::nul) {
    capacity = kStreamBufferSize;
    if (named.target == Target::console) {
      const bool terminal = dos_.is_terminal(handle);
      pass_each_line_feed = terminal;
      if (!terminal && handle == kStandardOutput) capacity = kGatherBlockSize;
    }
  }

  std::unique_ptr<char[]> buffer;
  std::unique_ptr<char[]> raw;
  const bool needs_raw = reading && reads_device(named.target);
  if (capacity > 0) buffer = dos_.reserve(capacity);
  if (needs_raw) raw = dos_.reserve(kStreamBufferSize);
  if ((capacity > 0 && !buffer) || (needs_raw && !raw)) {
    if (named.target == Target::file || named.target == Target::auxiliary ||
        (named.target == Target::printer && !reading)) {
      (void)dos_.close(handle);  // nothing was written to it
    }
    return nullptr;
  }

  std::string shown = named.target == Target::console ? console_name(handle) : std::string(name);
  streams_[count_] = std::make_unique<TextStream>(dos_, failures_, named.target, access, handle,
                                                  std::move(shown), std::move(buffer), capacity,
                                                  std::move(raw), pass_each_line_feed);
  return streams_[count_++].get();
}

bool Streams::is_same_file(const TextStream& stream, std::string_view name) {
  const NameTarget named = classify_name(name);
  if (stream.target() != Target::file || named.target != Target::file) return false;
  return dos_.is_same_file(stream.handle(), named.path);
}

bool Streams::finish(TextStream* standard_error) {
  for (std::size_t i = 0; i < count_; ++i) {
    if (streams_[i]->is_writing()) streams_[i]->flush();
  }
  for (std::size_t i = 0; i < count_; ++i) {
    if (streams_[i]->is_writing() && streams_[i].get() != standard_error) streams_[i]->close();
  }
  close_standard_output();
  const std::size_t reported = failures_.size();
  if (standard_error != nullptr) {
    for (std::size_t i = 0; i < reported; ++i) {
      standard_error->put(failures_.line(i).data(), failures_.line(i).size());
      standard_error->put_byte(kLineFeed);
    }
    standard_error->close();
  }
  return reported > 0;
}

// The DOS standard output takes the console's lines and the direct end-of-file mark; its close
// is checked as every close of a file written to is.
void Streams::close_standard_output() {
  if (const int error = dos_.close(kStandardOutput); error != 0) {
    failures_.add("write", console_name(kStandardOutput), dos_.describe(error));
  }
}

// The DOS standard input, read directly

ConsoleReader::ConsoleReader(Dos& dos, FailureLog& failures, std::unique_ptr<char[]> block)
    : dos_(dos), failures_(failures), block_(std::move(block)) {}

bool ConsoleReader::refill() {
  if (ended_) return false;
  const Transfer got = dos_.read(kStandardInput, block_.get(), kConsoleBlockSize);
  if (got.count == 0) {
    ended_ = true;
    if (got.failed) failures_.add("read", "standard input", dos_.describe(got.error));
    return false;
  }
  pos_ = 0;
  end_ = got.count;
  return true;
}

int ConsoleReader::next_byte() {
  if (pos_ == end_ && !refill()) return -1;
  return static_cast<unsigned char>(block_[pos_++]) & kLowBits;
}

bool ConsoleReader::read_console_line(char* line, std::size_t& length) {
  length = 0;
  line_zero_ = false;
  const bool ended = take_line(line, length);
  line[length] = '\0';
  return ended;
}

// The end of the input itself, not an end-of-file mark: what was stored is a last line.
bool ConsoleReader::end_of_input(std::size_t stored) {
  last_line_ = stored > 0;
  return true;
}

// Stores the characters of one line from length on; true when the input ends before its end.
bool ConsoleReader::take_line(char* line, std::size_t& stored) {
  while (stored < kMaxLineLength) {
    unsigned char c = look_ahead_;
    look_ahead_ = 0;
    if (c == 0) {
      if (pos_ == end_ && !refill()) return end_of_input(stored);
      const auto* s = reinterpret_cast<const unsigned char*>(block_.get()) + pos_;
      const std::size_t limit = std::min(end_ - pos_, kMaxLineLength - stored);
      const std::size_t plain = copy_console_text(s, limit, line + stored, line_zero_);
      stored += plain;
      pos_ += plain;
      if (plain == limit) continue;
      c = static_cast<unsigned char>(block_[pos_++]) & kLowBits;
    }
    if (c == kCarriageReturn) {
      const int next = next_byte();
      if (next < 0) return end_of_input(stored);  // the CR is dropped
      if (next == kLineFeed) return false;
      look_ahead_ = static_cast<unsigned char>(next);  // a zero is lost with the CR
    } else if (c == kEndOfFileMark) {
      return true;
    } else {
      line[stored++] = static_cast<char>(c);
    }
  }
  return false;
}

void write_mark_to_standard_output(Dos& dos, FailureLog& failures, TextStream& standard_output) {
  standard_output.pass_on_console();
  const Transfer sent = dos.write(kStandardOutput, &kEndOfFileMark, 1);
  if (sent.count < 1) {
    failures.add("write", "standard output",
                 sent.failed ? dos.describe(sent.error) : std::string("the write was cut short"));
  }
}

}  // namespace text
