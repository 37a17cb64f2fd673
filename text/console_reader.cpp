// The DOS 2 filter path's own input and its end-of-file mark, past the text streams.
#include "console_reader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "ascii.h"

namespace text {
namespace {

constexpr std::size_t kScanChunk = 64;  // bytes looked at together, without an early exit

// Whether c ends the plain text of a line: a CR, an LF or the end-of-file mark.
inline unsigned ends_text(unsigned char c) {
  return static_cast<unsigned>(c == static_cast<unsigned char>(kCarriageReturn)) |
         static_cast<unsigned>(c == static_cast<unsigned char>(kLineFeed)) |
         static_cast<unsigned>(c == static_cast<unsigned char>(kEndOfFileMark));
}

// Copies the bytes at s into out as they are, up to the first CR, LF or end-of-file mark, or n;
// returns the count copied. Whole chunks are looked at without an early exit, so that the look
// runs on vectors of bytes.
std::size_t copy_console_text(const unsigned char* s, std::size_t n, char* out) {
  std::size_t i = 0;
  for (; i + kScanChunk <= n; i += kScanChunk) {
    unsigned any = 0;
    for (std::size_t k = 0; k < kScanChunk; ++k) any |= ends_text(s[i + k]);
    if (any != 0) break;
  }
  while (i < n && ends_text(s[i]) == 0) ++i;
  std::memcpy(out, s, i);
  return i;
}

// Whether the byte at b, with the one after it, keeps a run from going on: an end-of-file mark,
// or a CR without an LF after it.
inline unsigned breaks_run(const unsigned char* b) {
  return static_cast<unsigned>(b[0] == static_cast<unsigned char>(kEndOfFileMark)) |
         (static_cast<unsigned>(b[0] == static_cast<unsigned char>(kCarriageReturn)) &
          static_cast<unsigned>(b[1] != static_cast<unsigned char>(kLineFeed)));
}
// Whether the byte at b, with the one after it, is other than DOS text has it: an end-of-file
// mark, a CR without an LF after it, or an LF after it without this CR.
inline unsigned unlike_dos_text(const unsigned char* b) {
  return static_cast<unsigned>(b[0] == static_cast<unsigned char>(kEndOfFileMark)) |
         (static_cast<unsigned>(b[0] == static_cast<unsigned char>(kCarriageReturn)) ^
          static_cast<unsigned>(b[1] == static_cast<unsigned char>(kLineFeed)));
}
// Whether the byte at b is an LF without a CR before it (b is not the first byte).
inline unsigned lone_line_feed(const unsigned char* b) {
  return static_cast<unsigned>(b[0] == static_cast<unsigned char>(kLineFeed)) &
         static_cast<unsigned>(b[-1] != static_cast<unsigned char>(kCarriageReturn));
}

// Where a run may end at the latest: the bytes from the start of s (of size n) up to the first
// that breaks a run (the last byte, which has no byte after it, counts only when it is an LF).
// Sets lone when an LF without a CR before it may lie in them. Chunks of DOS text are looked at
// the cheap way first; from the first that is not, each byte the exact way.
std::size_t run_limit(const unsigned char* s, std::size_t n, bool& lone) {
  unsigned lones = s[0] == static_cast<unsigned char>(kLineFeed);
  std::size_t j = 0;
  for (; j + kScanChunk < n; j += kScanChunk) {
    unsigned odd = 0;
    for (std::size_t k = 0; k < kScanChunk; ++k) odd |= unlike_dos_text(s + j + k);
    if (odd != 0) break;
  }
  for (; j + kScanChunk < n; j += kScanChunk) {
    unsigned any = 0;
    for (std::size_t k = 0; k < kScanChunk; ++k) {
      any |= breaks_run(s + j + k);
      lones |= lone_line_feed(s + j + k + 1);
    }
    if (any != 0) break;
  }
  while (j + 1 < n && breaks_run(s + j) == 0) {
    lones |= lone_line_feed(s + j + 1);
    ++j;
  }
  lone = lones != 0;
  return j + 1 == n && s[j] == static_cast<unsigned char>(kLineFeed) ? n : j;
}

// The bytes from the start of s up to limit that are whole lines shorter than 511 characters:
// each stretch of 511 bytes from a line's start is looked at once, from its last LF back.
std::size_t whole_short_lines(const unsigned char* s, std::size_t limit) {
  std::size_t length = 0;
  while (length < limit) {
    const std::size_t window = std::min(limit - length, kMaxLineLength);
    const void* last = ::memrchr(s + length, kLineFeed, window);
    if (last == nullptr) break;  // a line of 511 characters or more, or none whole
    length = static_cast<std::size_t>(static_cast<const unsigned char*>(last) - s) + 1;
  }
  return length;
}

}  // namespace

char* ConsoleReader::next_plain_run(std::size_t& size, bool& lone_line_feeds) {
  if (has_look_ahead_) return nullptr;
  if (pos_ == end_ && !refill()) return nullptr;
  auto* s = reinterpret_cast<unsigned char*>(block_.get()) + pos_;
  const std::size_t length = whole_short_lines(s, run_limit(s, end_ - pos_, lone_line_feeds));
  if (length == 0) return nullptr;
  pos_ += length;
  size = length;
  return reinterpret_cast<char*>(s);
}

ConsoleReader::ConsoleReader(Dos& dos, FailureLog& failures, std::unique_ptr<char[]> block)
    : dos_(dos), failures_(failures), block_(std::move(block)) {}

bool ConsoleReader::refill() {
  if (ended_) return false;
  const Transfer got = dos_.read(kStandardInput, block_.get(), kConsoleBlockSize);
  if (got.count == 0) {
    ended_ = true;
    if (got.failed) failures_.add("read", kStandardInputName, dos_.describe(got.error));
    return false;
  }
  pos_ = 0;
  end_ = got.count;
  return true;
}

int ConsoleReader::next_byte() {
  if (pos_ == end_ && !refill()) return -1;
  return static_cast<unsigned char>(block_[pos_++]);
}

bool ConsoleReader::read_console_line(char* line, std::size_t& length) {
  length = 0;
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
    const bool looked_ahead = std::exchange(has_look_ahead_, false);
    if (!looked_ahead) {
      if (pos_ == end_ && !refill()) return end_of_input(stored);
      const auto* s = reinterpret_cast<const unsigned char*>(block_.get()) + pos_;
      const std::size_t limit = std::min(end_ - pos_, kMaxLineLength - stored);
      const std::size_t plain = copy_console_text(s, limit, line + stored);
      stored += plain;
      pos_ += plain;
      if (plain == limit) continue;
      c = static_cast<unsigned char>(block_[pos_++]);
    }
    if (c == kCarriageReturn) {
      const int next = next_byte();
      if (next < 0) return end_of_input(stored);  // the CR is dropped
      if (next == kLineFeed) return false;
      look_ahead_ = static_cast<unsigned char>(next);
      has_look_ahead_ = true;
    } else if (c == kLineFeed) {
      return false;  // a lone LF ends a line as CR LF does
    } else if (c == kEndOfFileMark) {
      return true;
    } else {
      line[stored++] = static_cast<char>(c);
    }
  }
  return false;
}

void write_mark_to_standard_output(Dos& dos, FailureLog& failures, TextWriter& standard_output) {
  standard_output.pass_on_console();
  const Transfer sent = dos.write(kStandardOutput, &kEndOfFileMark, 1);
  if (sent.count < 1) {
    failures.add("write", kStandardOutputName, failure_cause(dos, sent.error, sent.failed));
  }
}
}  // namespace text
