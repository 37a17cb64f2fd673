#include "header.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "ascii.h"
#include "decimal_value.h"
#include "dos_error.h"
#include "drives.h"
#include "line_numbers.h"
#include "steps.h"

namespace mergeloom {

namespace {

constexpr std::size_t kNameLimit = 255;
constexpr std::size_t kItemLimit = 255;
constexpr std::size_t kHeaderBufferSize = 512;
constexpr int kEnd = -1;  // the end of the header: its physical end or its first Ctrl-Z

// The bytes of the header file, read a buffer at a time. The buffer only caches: every byte is
// asked for by its offset, so a step that failed and is repeated reads from where it stood.
class HeaderBytes {
 public:
  explicit HeaderBytes(DosFile& file) : file_(file) {}

  // The byte at `offset`, or kEnd past the physical end.
  int at(std::uint64_t offset) {
    if (!holds(offset)) {
      if (valid_ && offset >= start_ + length_ && length_ < buffer_.size()) return kEnd;
      fill(offset);
      if (!holds(offset)) return kEnd;
    }
    return buffer_[static_cast<std::size_t>(offset - start_)];
  }

 private:
  bool holds(std::uint64_t offset) const {
    return valid_ && offset >= start_ && offset < start_ + length_;
  }
  void fill(std::uint64_t offset) {
    length_ = 0;
    valid_ = false;
    length_ = file_.read_at(offset, buffer_.data(), buffer_.size());
    start_ = offset;
    valid_ = true;
  }

  DosFile& file_;
  std::array<unsigned char, kHeaderBufferSize> buffer_{};
  std::uint64_t start_ = 0;
  std::size_t length_ = 0;
  bool valid_ = false;
};

// Where the reading of the header stands. A carriage return ends a line unless it directly
// follows a line feed that was an ordinary character.
struct HeaderPosition {
  std::uint64_t offset = 0;
  bool after_ordinary_line_feed = false;
};

// One read of the header: works on a copy of the position, which the step keeps only when the
// whole read succeeded.
class HeaderCursor {
 public:
  HeaderCursor(HeaderBytes& bytes, HeaderPosition position) : bytes_(bytes), position_(position) {}

  const HeaderPosition& position() const { return position_; }

  // The next character (NUL bytes are passed over), or kEnd.
  int peek() {
    for (;;) {
      const int c = bytes_.at(position_.offset);
      if (c == kEnd || c == ascii::kCtrlZ) return kEnd;
      if (c != ascii::kNul) return c;
      ++position_.offset;
    }
  }
  bool at_end() { return peek() == kEnd; }
  bool is_line_end(int c) const { return c == ascii::kCr && !position_.after_ordinary_line_feed; }
  bool at_line_end() { return is_line_end(peek()); }

  // Takes the character just peeked as an ordinary character of the line.
  void take(int c) {
    ++position_.offset;
    position_.after_ordinary_line_feed = (c == ascii::kLf);
  }
  // Takes the carriage return just peeked, and a line feed right after it.
  void take_line_end() {
    ++position_.offset;
    position_.after_ordinary_line_feed = false;
    if (peek() == ascii::kLf) ++position_.offset;
  }

 private:
  HeaderBytes& bytes_;
  HeaderPosition position_;
};

// A name line: at most 255 characters; the line end is taken when it follows them.
std::string read_name_line(HeaderCursor& cursor) {
  if (cursor.at_end()) throw DosError{kInputPastEnd};
  std::string name;
  while (name.size() < kNameLimit) {
    const int c = cursor.peek();
    if (c == kEnd) return name;
    if (cursor.is_line_end(c)) {
      cursor.take_line_end();
      return name;
    }
    name += static_cast<char>(c);
    cursor.take(c);
  }
  if (cursor.at_line_end()) cursor.take_line_end();
  return name;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The leading decimal number of an item: sign, digits, point, digits, exponent (E or D).
// Returns no value when the item does not begin with a number.
std::optional<double> leading_number(const std::string& item) {
  std::size_t i = 0;
  bool negative = false;
  if (i < item.size() && (item[i] == '+' || item[i] == '-')) negative = item[i++] == '-';
  std::string text;
  std::size_t digits = 0;
  for (; i < item.size() && is_digit(item[i]); ++i, ++digits) text += item[i];
  if (i < item.size() && item[i] == '.') {
    text += item[i++];
    for (; i < item.size() && is_digit(item[i]); ++i, ++digits) text += item[i];
  }
  if (digits == 0) return std::nullopt;
  if (i + 1 < item.size() &&
      (item[i] == 'E' || item[i] == 'e' || item[i] == 'D' || item[i] == 'd')) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (item[j] == '+' || item[j] == '-') exponent += item[j++];
    if (j < item.size() && is_digit(item[j])) {
      for (; j < item.size() && is_digit(item[j]); ++j) exponent += item[j];
      text += exponent;
    }
  }
  const double value = decimal_value(text);
  return negative ? -value : value;
}

// A length: a decimal number rounded to the nearest whole number; outside 32 bits, overflow.
long long length_value(const std::string& item) {
  const double value = leading_number(item).value_or(0.0);
  const double rounded = std::round(value);
  if (!(rounded >= static_cast<double>(INT32_MIN) && rounded <= static_cast<double>(INT32_MAX))) {
    throw DosError{kOverflow};
  }
  return static_cast<long long>(rounded);
}

// The length item: blanks and tabs before it skipped; it ends at a blank, a comma or a line end;
// after it, blanks and then one comma or one line end are taken.
long long read_length_item(HeaderCursor& cursor) {
  for (int c = cursor.peek(); c == ascii::kBlank || c == ascii::kTab; c = cursor.peek()) {
    cursor.take(c);
  }
  if (cursor.at_end()) throw DosError{kInputPastEnd};
  std::string item;
  int c = cursor.peek();
  while (c != kEnd && c != ascii::kBlank && c != ascii::kComma && !cursor.is_line_end(c)) {
    if (item.size() < kItemLimit) item += static_cast<char>(c);
    cursor.take(c);
    c = cursor.peek();
  }
  if (c == ascii::kBlank) {
    while (c == ascii::kBlank) {
      cursor.take(c);
      c = cursor.peek();
    }
    if (c == ascii::kComma) {
      cursor.take(c);
    } else if (cursor.is_line_end(c)) {
      cursor.take_line_end();
    }
  } else if (c == ascii::kComma) {
    cursor.take(c);
  } else if (c != kEnd) {
    cursor.take_line_end();
  }
  return length_value(item);
}

void place_in_chunk(StepRunner& steps, ChunkPlan& plan, long long length) {
  if (plan.current < kMaxChunks && plan.length[plan.current] + length > kChunkCapacity) {
    ++plan.current;
  }
  steps.run(line::kAddToChunk, [&] {
    if (plan.current >= kMaxChunks) throw DosError{kSubscriptOutOfRange};
    plan.length[plan.current] += length;
  });
}

long long sum_of_chunks(const ChunkPlan& plan) {
  long long total = 0;
  for (int k = 0; k <= plan.current && k < kMaxChunks; ++k) total += plan.length[k];
  return total;
}

}  // namespace

void read_header(StepRunner& steps, Drives& drives, const std::string& header_path,
                 FieldTable& table, ChunkPlan& plan) {
  DosFile file;
  steps.run(line::kOpenHeader, [&] {
    table.fields.clear();
    plan = ChunkPlan{};
    file = drives.open_existing(header_path);
  });
  read_header(steps, file, table, plan);
}

void read_header(StepRunner& steps, DosFile& file, FieldTable& table, ChunkPlan& plan) {
  table.fields.clear();
  plan = ChunkPlan{};
  std::optional<HeaderBytes> bytes;
  bytes.emplace(file);
  HeaderPosition position;
  int count = 0;
  for (;;) {
    bool at_end = false;
    steps.run(line::kHeaderEndTest, [&] { at_end = HeaderCursor(*bytes, position).at_end(); });
    if (at_end) break;
    ++count;  // one more field
    steps.run(line::kReadFieldName, [&] {
      if (count > kMaxFields) throw DosError{kSubscriptOutOfRange};
      HeaderCursor cursor(*bytes, position);
      std::string name = read_name_line(cursor);
      table.fields.resize(static_cast<std::size_t>(count));
      table.fields.back().name = std::move(name);
      position = cursor.position();
    });
    steps.run(line::kReadFieldLength, [&] {
      HeaderCursor cursor(*bytes, position);
      table.fields.back().length = read_length_item(cursor);
      position = cursor.position();
    });
    place_in_chunk(steps, plan, table.fields.back().length);
  }
  plan.total = sum_of_chunks(plan);
  steps.run(line::kCloseHeader, [&] { file.close(); });
}

long long total_record_length(const ChunkPlan& plan) {
  return sum_of_chunks(plan);
}

std::string header_bytes(DosFile& file) {
  constexpr std::uint64_t kHeaderReadLimit = 1024 * 1024;
  std::string bytes(static_cast<std::size_t>(std::min(file.size(), kHeaderReadLimit)), '\0');
  bytes.resize(file.read_at(0, bytes.data(), bytes.size()));
  return bytes;
}

}  // namespace mergeloom
