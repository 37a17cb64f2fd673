#include "json_lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>

#include "ascii.h"
#include "batch_failure.h"
#include "drives.h"
#include "header.h"
#include "json_text.h"
#include "trailing_blanks.h"

namespace mergeloom {

namespace {

constexpr std::string_view kRowEnd = "\"}\n";
constexpr std::string_view kEmptyRow = "{}\n";
constexpr char kLf = '\n';
constexpr std::string_view kBlanks = " \t\r\n";
// The most bytes a byte of a value becomes (\u00XX), and the room past the last one written
// (each is copied eight bytes at once).
constexpr std::size_t kMostWritten = 6;
constexpr std::size_t kRoomAfter = 8;

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kTopBits = 0x8080808080808080ULL;
constexpr std::size_t kWord = sizeof(std::uint64_t);

constexpr std::uint64_t holds_byte(std::uint64_t word, unsigned char byte) {
  const std::uint64_t x = word ^ (kEveryByte * byte);
  return (x - kEveryByte) & ~x;
}

// A speed trick: the top bit of some byte of the result is set when, and only when, some byte of
// the word stands for something else inside a JSON string: past ASCII (its own top bit), DEL
// (127 + 1 sets it; a carry only comes from 255, which is past ASCII), below 32 (b - 32 borrows,
// and ~b keeps the bit of a byte below 128), a quote or a backslash.
constexpr std::uint64_t suspects(std::uint64_t word) {
  return word | (word + kEveryByte) | ((word - kEveryByte * ascii::kBlank) & ~word) |
         holds_byte(word, '"') | holds_byte(word, '\\');
}

// Whether every byte of `bytes` stands for itself inside a JSON string: eight bytes at a time,
// the last word read over the one before; a shorter value as one word, filled with blanks.
bool is_plain(std::string_view bytes) {
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  std::uint64_t seen = 0;
  if (n >= kWord) {
    std::uint64_t word;
    for (std::size_t i = 0; i + kWord <= n; i += kWord) {
      std::memcpy(&word, p + i, kWord);
      seen |= suspects(word);
    }
    std::memcpy(&word, p + n - kWord, kWord);
    seen |= suspects(word);
  } else {
    std::uint64_t word = kEveryByte * ascii::kBlank;  // blanks stand for themselves
    std::memcpy(&word, p, n);
    seen = suspects(word);
  }
  return (seen & kTopBits) == 0;
}

std::size_t skip_blanks(std::string_view text, std::size_t at) {
  while (at < text.size() && kBlanks.find(text[at]) != std::string_view::npos) ++at;
  return at;
}

// Passes over the JSON value at `at`: a string, an array or an object (the strings inside taken
// whole), or a number, true, false or null as far as the next delimiter. False when it is none.
bool skip_value(std::string_view text, std::size_t& at) {
  constexpr std::string_view kDelimiters = "{}[],:\" \t\r\n";
  std::string ignored;
  std::size_t end = 0;
  if (at == text.size()) return false;
  if (text[at] == '"') {
    if (!read_json_string(text.substr(at), end, ignored)) return false;
    at += end;
    return true;
  }
  if (text[at] == '{' || text[at] == '[') {
    for (int depth = 0; at < text.size();) {
      const char c = text[at];
      if (c == '"') {
        if (!read_json_string(text.substr(at), end, ignored)) return false;
        at += end;
        continue;
      }
      ++at;
      if (c == '{' || c == '[') ++depth;
      if ((c == '}' || c == ']') && --depth == 0) return true;
    }
    return false;
  }
  const std::size_t start = at;
  while (at < text.size() && kDelimiters.find(text[at]) == std::string_view::npos) ++at;
  return at > start;
}

class JsonLinesRows final : public RowFormat {
 public:
  explicit JsonLinesRows(const BatchRequest& request) : page_(*request.code_page) {}

  std::uint64_t start(DosFile& file, std::uint64_t size, const FieldTable& table,
                      const std::string& shown, std::string& out) override {
    std::vector<std::string> names;
    for (const Field& field : table.fields) names.push_back(page_.text_of(field.name));
    const std::vector<std::string> keys = unique_keys(names);
    json_.emplace(page_, keys);
    if (size == 0) return 0;
    std::vector<std::string> old_keys;
    if (!json_object_keys(first_line(file, size), old_keys)) {
      throw BatchFailure{shown, "its first line is not a JSON object; nothing is added"};
    }
    if (old_keys != keys) {
      throw BatchFailure{shown, "its first object has the keys " + shown_keys(old_keys) +
                                    ", this database's are " + shown_keys(keys) +
                                    "; nothing is added"};
    }
    char last = 0;
    file.read_at(size - 1, &last, 1);
    if (last != kLf) out += kLf;
    return size;
  }
  void row(std::vector<std::string_view>& values, std::string& out) override {
    json_->append_trimmed_row(values, out);
  }
  void finish(std::string&) override {}

 private:
  // The keys as JSON strings between commas.
  static std::string shown_keys(const std::vector<std::string>& keys) {
    std::string out;
    for (const std::string& key : keys) {
      if (!out.empty()) out += ',';
      out += json_string(key);
    }
    return shown_path(out);
  }

  const CodePage& page_;
  std::optional<JsonLinesFormat> json_;
};

}  // namespace

std::vector<std::string> unique_keys(const std::vector<std::string>& names) {
  const std::set<std::string> field_names(names.begin(), names.end());
  std::set<std::string> given;
  const auto taken = [&](const std::string& key) {
    return given.contains(key) || field_names.contains(key);
  };
  std::vector<std::string> keys;
  for (const std::string& name : names) {
    std::string key = name;
    if (given.contains(key)) {
      for (int n = 2; taken(key = name + "_" + std::to_string(n));) ++n;
    }
    given.insert(key);
    keys.push_back(std::move(key));
  }
  return keys;
}

bool json_object_keys(std::string_view line, std::vector<std::string>& keys) {
  keys.clear();
  std::size_t at = skip_blanks(line, 0);
  if (at == line.size() || line[at] != '{') return false;
  at = skip_blanks(line, at + 1);
  if (at < line.size() && line[at] == '}') return skip_blanks(line, at + 1) == line.size();
  while (at < line.size()) {
    std::string key;
    std::size_t end = 0;
    if (!read_json_string(line.substr(at), end, key)) return false;
    keys.push_back(std::move(key));
    at = skip_blanks(line, at + end);
    if (at == line.size() || line[at] != ':') return false;
    at = skip_blanks(line, at + 1);
    if (!skip_value(line, at)) return false;
    at = skip_blanks(line, at);
    if (at == line.size()) return false;
    if (line[at] == '}') return skip_blanks(line, at + 1) == line.size();
    if (line[at] != ',') return false;
    at = skip_blanks(line, at + 1);
  }
  return false;
}

JsonLinesFormat::JsonLinesFormat(const CodePage& code_page, const std::vector<std::string>& keys) {
  for (int b = 0; b < CodePage::kBytes; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    std::string text;
    if (byte < ascii::kFirstNonAscii) {
      append_json_ascii(byte, text);
    } else {
      text = code_page.text(byte);
    }
    Written& written = written_[b];
    std::copy(text.begin(), text.end(), written.bytes.begin());
    written.length = static_cast<unsigned char>(text.size());
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    openings_.push_back((i == 0 ? "{" : "\",") + json_string(keys[i]) + ":\"");
    openings_size_ += openings_.back().size();
  }
  closing_ = keys.empty() ? kEmptyRow : kRowEnd;
}

char* JsonLinesFormat::write_special(std::string_view bytes, char* at) const {
  for (const char c : bytes) {
    const Written& written = written_[static_cast<unsigned char>(c)];
    std::memcpy(at, written.bytes.data(), written.bytes.size());
    at += written.length;
  }
  return at;
}

// The object is made in row_, with room for the most each value can become, then appended to
// `out` whole: the room is kept from row to row rather than made in `out` (filled with zeros)
// for each, a speed trick.
void JsonLinesFormat::append_trimmed_row(const std::vector<std::string_view>& values,
                                         std::string& out) {
  std::size_t size = 0;
  for (const std::string_view value : values) size += value.size();
  const std::size_t room = openings_size_ + kMostWritten * size + closing_.size() + kRoomAfter;
  if (row_.size() < room) row_.resize(room);
  char* const start = row_.data();
  char* at = start;
  const std::size_t count = std::min(values.size(), openings_.size());
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& opening = openings_[i];
    std::memcpy(at, opening.data(), opening.size());
    at += opening.size();
    const std::string_view value = values[i].substr(0, kept_length(values[i]));
    if (is_plain(value)) {
      std::memcpy(at, value.data(), value.size());
      at += value.size();
    } else {
      at = write_special(value, at);
    }
  }
  std::memcpy(at, closing_.data(), closing_.size());
  at += closing_.size();
  out.append(start, static_cast<std::size_t>(at - start));
}

std::unique_ptr<RowFormat> make_json_lines_rows(const BatchRequest& request) {
  return std::make_unique<JsonLinesRows>(request);
}

}  // namespace mergeloom
