#pragma once

// Plain models of the converter's header reading, record conversion and merge-file writing,
// written straight from their rules, for the fuzz targets to check the real ones against.
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common_names.h"
#include "dos_error.h"
#include "fuzz_check.h"

namespace mergeloom_model {

// The host's rules for DOS names, decided here and only here for every fuzz target.
// A character that a DOS name never holds and that could change what a host path does.
inline constexpr std::string_view kNeverInAName = "/\\:*?\"<>|";
// The host name a proper DOS name (without its drive) is created under: the name as built;
// with a code page, each byte past ASCII as the UTF-8 of its character in the page.
inline std::string host_name_of(std::string_view dos_name,
                                const mergeloom::CodePage* page = nullptr) {
  if (page == nullptr) return std::string(dos_name);
  std::string name;
  for (const char c : dos_name) {
    const char32_t u = page->code_point(static_cast<unsigned char>(c));
    if (u < 0x80) {
      name += static_cast<char>(u);
    } else if (u < 0x800) {
      name += static_cast<char>(0xc0 | (u >> 6));
      name += static_cast<char>(0x80 | (u & 0x3f));
    } else {
      name += static_cast<char>(0xe0 | (u >> 12));
      name += static_cast<char>(0x80 | ((u >> 6) & 0x3f));
      name += static_cast<char>(0x80 | (u & 0x3f));
    }
  }
  return name;
}
// The error numbers that opening or creating a file on a drive may fail with.
inline bool is_open_error(int number) {
  switch (number) {
    case mergeloom::kFileNotFound:
    case mergeloom::kBadFileName:
    case mergeloom::kTooManyFiles:
    case mergeloom::kDiskWriteProtect:
    case mergeloom::kDiskNotReady:
    case mergeloom::kDiskMediaError:
      return true;
    default:
      return false;
  }
}

inline constexpr int kMaxFields = 200;
inline constexpr int kMaxChunks = 11;
inline constexpr long long kChunkCapacity = 256;
inline constexpr std::size_t kNameLimit = 255;
inline constexpr std::size_t kItemLimit = 255;
inline constexpr std::size_t kBlock = 128;

struct Field {
  std::string name;
  long long length = 0;
};

struct Header {
  std::vector<Field> fields;
  std::vector<long long> chunks = std::vector<long long>(kMaxChunks, 0);
  int current = 0;
  std::optional<int> error;  // the error number a step failed with, if one did
  int error_line = 0;
};

// The header's characters as the reading sees them: up to the first Ctrl-Z, NUL bytes left out.
class HeaderText {
 public:
  explicit HeaderText(const std::string& bytes) {
    for (char c : bytes) {
      if (c == 26) break;
      if (c != 0) chars_ += c;
    }
  }
  bool at_end() const { return at_ == chars_.size(); }
  int peek() const { return at_end() ? -1 : static_cast<unsigned char>(chars_[at_]); }
  bool at_line_end() const { return peek() == '\r' && !after_line_feed_; }
  void take() {
    after_line_feed_ = chars_[at_] == '\n';
    ++at_;
  }
  void take_line_end() {
    ++at_;
    after_line_feed_ = false;
    if (peek() == '\n') ++at_;
  }

 private:
  std::string chars_;
  std::size_t at_ = 0;
  bool after_line_feed_ = false;
};

inline std::string name_line(HeaderText& text) {
  std::string name;
  while (name.size() < kNameLimit && !text.at_end()) {
    if (text.at_line_end()) {
      text.take_line_end();
      return name;
    }
    name += static_cast<char>(text.peek());
    text.take();
  }
  if (text.at_line_end()) text.take_line_end();
  return name;
}

// The leading decimal number of an item (sign, digits, point, digits, exponent E or D), or 0.
inline double leading_number(const std::string& item) {
  std::size_t i = 0;
  std::string number;
  if (i < item.size() && (item[i] == '+' || item[i] == '-')) number += item[i++];
  std::size_t digits = 0;
  auto take_digits = [&] {
    while (i < item.size() && item[i] >= '0' && item[i] <= '9') {
      number += item[i++];
      ++digits;
    }
  };
  take_digits();
  if (i < item.size() && item[i] == '.') {
    number += item[i++];
    take_digits();
  }
  if (digits == 0) return 0;
  if (i < item.size() && (item[i] == 'E' || item[i] == 'e' || item[i] == 'D' || item[i] == 'd')) {
    std::string exponent = "e";
    std::size_t j = i + 1;
    if (j < item.size() && (item[j] == '+' || item[j] == '-')) exponent += item[j++];
    if (j < item.size() && item[j] >= '0' && item[j] <= '9') {
      while (j < item.size() && item[j] >= '0' && item[j] <= '9') exponent += item[j++];
      number += exponent;
    }
  }
  return std::strtod(number.c_str(), nullptr);
}

// The length item; nothing when the value is outside 32 bits (overflow).
inline std::optional<long long> length_item(HeaderText& text, bool& past_end) {
  while (text.peek() == ' ' || text.peek() == '\t') text.take();
  past_end = text.at_end();
  if (past_end) return 0;
  std::string item;
  while (!text.at_end() && text.peek() != ' ' && text.peek() != ',' && !text.at_line_end()) {
    if (item.size() < kItemLimit) item += static_cast<char>(text.peek());
    text.take();
  }
  if (text.peek() == ' ') {
    while (text.peek() == ' ') text.take();
    if (text.peek() == ',') {
      text.take();
    } else if (text.at_line_end()) {
      text.take_line_end();
    }
  } else if (text.peek() == ',') {
    text.take();
  } else if (!text.at_end()) {
    text.take_line_end();
  }
  const double rounded = std::round(leading_number(item));
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) return std::nullopt;
  return static_cast<long long>(rounded);
}

inline Header read_header(const std::string& bytes) {
  Header header;
  HeaderText text(bytes);
  auto fail = [&](int number, int line) {
    header.error = number;
    header.error_line = line;
    return header;
  };
  while (!text.at_end()) {
    if (static_cast<int>(header.fields.size()) == kMaxFields) return fail(9, 1190);
    Field field;
    field.name = name_line(text);
    header.fields.push_back(field);
    bool past_end = false;
    const auto length = length_item(text, past_end);
    if (past_end) return fail(62, 1200);
    if (!length) return fail(6, 1200);
    header.fields.back().length = *length;
    if (header.current < kMaxChunks && header.chunks[header.current] + *length > kChunkCapacity) {
      ++header.current;
    }
    if (header.current >= kMaxChunks) return fail(9, 1220);
    header.chunks[header.current] += *length;
  }
  return header;
}

// What the host's reading of a database (batch, --info) says of a header the dialog reads:
// nothing (it is read), or the failure beyond the dialog's: a chunk of negative length (the
// dialog's error 5 at the mapping of the chunks) is error 5, a header without fields has no
// fields.
inline std::string host_reading_failure(const Header& header) {
  for (const long long chunk : header.chunks) {
    if (chunk < 0) return "Illegal function call (error 5)";
  }
  return header.fields.empty() ? "has no fields" : "";
}

inline long long total_length(const Header& header) {
  long long total = 0;
  for (const Field& field : header.fields) total += field.length;
  return total;
}

// The values of the records a conversion takes, when every length is 0 or more: every field its
// bytes at its offset in the record, trailing blanks removed; a record whose first byte is a
// backslash ends the conversion when chunk 0 is not empty.
inline std::vector<std::vector<std::string>> converted_values(const Header& header,
                                                              const std::string& data) {
  const long long record_length = total_length(header) + 1;
  const std::size_t count = data.size() / static_cast<std::size_t>(record_length);
  std::vector<std::vector<std::string>> records;
  for (std::size_t r = 0; r < count; ++r) {
    const std::string record =
        data.substr(r * static_cast<std::size_t>(record_length), record_length);
    if (header.chunks[0] > 0 && record[0] == '\\') break;
    std::vector<std::string>& values = records.emplace_back();
    std::size_t offset = 0;
    for (const Field& field : header.fields) {
      std::string value = record.substr(offset, static_cast<std::size_t>(field.length));
      offset += static_cast<std::size_t>(field.length);
      while (!value.empty() && value.back() == ' ') value.pop_back();
      values.push_back(value);
    }
  }
  return records;
}

// Records as they go into the merge file: each value, then the field mark and a line feed;
// after a record's values the record mark and a line feed.
inline std::string record_bytes(const std::vector<std::vector<std::string>>& records) {
  std::string out;
  for (const std::vector<std::string>& values : records) {
    for (const std::string& value : values) out += value + "\x12\n";
    out += "\x05\n";
  }
  return out;
}

inline std::string converted_records(const Header& header, const std::string& data) {
  return record_bytes(converted_values(header, data));
}

// The merge file after `records` are appended to `old` and the file is closed: whole 128-byte
// blocks through one buffer that starts as the old last block and is never cleared; output
// starts at the first end-of-file mark of that block, or after the old last byte. With
// `clean_end` the final block holds end-of-file marks after its mark, in place of what the
// buffer held there.
inline std::string merge_file_after(const std::string& old, const std::string& records,
                                    bool clean_end = false) {
  std::string file = old;
  std::string block(kBlock, '\0');
  std::size_t number = 0;
  std::size_t used = 0;
  if (!old.empty()) {
    const std::size_t last = (old.size() - 1) / kBlock;
    const std::string tail = old.substr(last * kBlock);
    block.replace(0, tail.size(), tail);
    const std::size_t mark = tail.find('\x1a');
    number = last;
    if (mark != std::string::npos) {
      used = mark;
    } else if (tail.size() == kBlock) {
      block.assign(kBlock, '\0');
      number = last + 1;
    } else {
      used = tail.size();
    }
  }
  auto write_block = [&] {
    if (file.size() < (number + 1) * kBlock) file.resize((number + 1) * kBlock, '\0');
    file.replace(number * kBlock, kBlock, block);
  };
  auto put = [&](char c) {
    if (used == kBlock) {
      write_block();
      ++number;
      used = 0;
    }
    block[used++] = c;
  };
  for (char c : records) put(c);
  put('\x1a');
  if (clean_end) block.replace(used, kBlock - used, kBlock - used, '\x1a');
  write_block();
  return file;
}

// A row of CSV, byte by byte from its rules: fields between delimiters, the row ended by CR LF;
// a field holding the delimiter, a quote, CR or LF in quotes with its quotes doubled; with
// `escape_formulas`, a field beginning with = + - @, a tab or CR after an apostrophe; bytes past
// ASCII as the UTF-8 of their characters in the page; a row of one empty field as "".
inline std::string csv_row(const std::vector<std::string>& fields, char delimiter,
                           bool escape_formulas, const mergeloom::CodePage& page) {
  std::string row;
  if (fields.size() == 1 && fields[0].empty()) row += "\"\"";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) row += delimiter;
    const std::string& field = fields[i];
    bool quoted = false;
    for (const char c : field) {
      if (c == delimiter || c == '"' || c == '\r' || c == '\n') quoted = true;
    }
    if (quoted) row += '"';
    if (escape_formulas && !field.empty() &&
        std::string_view("=+-@\t\r").find(field[0]) != std::string_view::npos) {
      row += '\'';
    }
    for (const char c : field) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"' && quoted) row += '"';
      if (byte < 0x80) {
        row += c;
      } else {
        const char32_t u = page.code_point(byte);
        if (u < 0x800) {
          row += static_cast<char>(0xc0 | (u >> 6));
        } else {
          row += static_cast<char>(0xe0 | (u >> 12));
          row += static_cast<char>(0x80 | ((u >> 6) & 0x3f));
        }
        row += static_cast<char>(0x80 | (u & 0x3f));
      }
    }
    if (quoted) row += '"';
  }
  return row + "\r\n";
}

// A byte of a record (or of a field's name) inside a JSON string, from JSON's rules: a quote and
// a backslash after a backslash, bytes 0 to 31 and DEL as \u00xx, other ASCII as itself, bytes
// past ASCII as the UTF-8 of their characters in the page.
inline std::string json_text(const std::string& bytes, const mergeloom::CodePage& page) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else if (byte < 0x80) {
      out += c;
    } else {
      const char32_t u = page.code_point(byte);
      if (u < 0x800) {
        out += static_cast<char>(0xc0 | (u >> 6));
      } else {
        out += static_cast<char>(0xe0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3f));
      }
      out += static_cast<char>(0x80 | (u & 0x3f));
    }
  }
  return out;
}

// A record as a line of JSON Lines: an object of the keys (already UTF-8) in order, each with its
// value (the record's bytes, trimmed already) as a string, then LF.
inline std::string json_lines_row(const std::vector<std::string>& keys,
                                  const std::vector<std::string>& values,
                                  const mergeloom::CodePage& page) {
  std::string row = "{";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i != 0) row += ',';
    std::string key;
    for (const char c : keys[i]) {
      // the keys are UTF-8 already: only ASCII is escaped
      key += static_cast<unsigned char>(c) < 0x80 ? json_text(std::string(1, c), page)
                                                  : std::string(1, c);
    }
    row += '"' + key + "\":\"" + json_text(values[i], page) + '"';
  }
  return row + "}\n";
}

}  // namespace mergeloom_model
