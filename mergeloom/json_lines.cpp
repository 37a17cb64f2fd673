#include "json_lines.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>

#include "ascii.h"
#include "batch_failure.h"
#include "blank_words.h"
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
// An opening of up to kShortOpening bytes is copied as that many at once.
constexpr std::size_t kShortOpening = 32;

// A speed trick: the top bit of some byte of the result is set when some byte of the word
// stands for something else inside a JSON string (and, besides, for some bytes past ASCII, which
// do too): past ASCII (its own top bit), DEL (127 + 1 sets it; a carry only comes from 255),
// below 32 (b - 32 wraps), a quote or a backslash (0 - 1 wraps). A borrow or a carry only runs
// on from a byte that has set a top bit already, so a word of other bytes sets none. The words
// of a value are looked at without a test each, their results gathered, and the top bits
// looked at once.
constexpr std::uint64_t suspects(std::uint64_t word) {
  return word | (word + kEveryByte) | (word - kEveryByte * ascii::kBlank) |
         ((word ^ (kEveryByte * '"')) - kEveryByte) | ((word ^ (kEveryByte * '\\')) - kEveryByte);
}

// Copies a value of eight bytes or more to `at` eight bytes at a time (the last word over the one
// before) and gathers suspects of its words; with `count_blanks`, also a bit for each word that
// holds a byte other than a blank, for kept_from_words.
template <bool count_blanks>
inline std::uint64_t copy_words(const char* p, std::size_t n, char* at,
                                std::uint64_t& nonblank_words) {
  std::uint64_t seen = 0;
  const auto look = [&](std::size_t i) {
    std::uint64_t word;
    std::memcpy(&word, p + i, kWord);
    seen |= suspects(word);
    std::memcpy(at + i, &word, kWord);
    if constexpr (count_blanks) {
      nonblank_words = nonblank_words * 2 + std::uint64_t{word != kEightBlanks};
    }
  };
  for (std::size_t i = 0; i + kWord <= n; i += kWord) look(i);
  look(n - kWord);
  return seen;
}

// Copies the value to `at` (a value of fewer than eight bytes as one word filled with blanks, all
// eight written), finding in the same words where it ends without its trailing blanks (`kept`)
// and whether every byte stands for itself inside a JSON string (the result). A value of blanks
// only is seen first and not copied; a value whose last byte is no blank keeps every byte, and its
// words are not counted. Every word of any other value is looked at, whatever it holds, so that
// the branches follow the value's width alone, the same for a field in every record. `at` has
// room for the value and eight bytes more.
inline bool copy_plain(std::string_view value, char* at, std::size_t& kept) {
  const char* p = value.data();
  const std::size_t n = value.size();
  std::uint64_t seen = 0;
  kept = 0;
  if (n >= kWord) {
    if (blank_words(p, n)) return true;
    std::uint64_t nonblank_words = 0;
    if (p[n - 1] != static_cast<char>(ascii::kBlank)) {
      seen = copy_words<false>(p, n, at, nonblank_words);
      kept = n;
    } else {
      seen = copy_words<true>(p, n, at, nonblank_words);
      if constexpr (kWordsFromTheLowByte) {
        kept = n / kWord < kMostCountedWords ? kept_from_words(p, n, nonblank_words)
                                             : kept_length(value);
      }
    }
  } else {
    std::uint64_t word = kEightBlanks;  // blanks stand for themselves
    std::memcpy(&word, p, n);
    seen = suspects(word);
    std::memcpy(at, &word, kWord);
    if constexpr (kWordsFromTheLowByte) kept = kept_in_word(word, 0, 0);
  }
  if constexpr (!kWordsFromTheLowByte) kept = kept_length(value);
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
    const std::string opening = (i == 0 ? "{" : "\",") + json_string(keys[i]) + ":\"";
    openings_.push_back({openings_text_.size(), opening.size()});
    openings_text_ += opening;
  }
  openings_size_ = openings_text_.size();
  openings_text_.append(kShortOpening, ' ');  // read past the last opening, never written
  closing_ = keys.empty() ? kEmptyRow : kRowEnd;
}

// The bytes are copied eight at a time up to the first that does not stand for itself, which is
// written as the table says; the last few bytes one by one. The first byte of a word whose top
// bit suspects sets is one that does not stand for itself (no borrow or carry reaches it from
// the bytes before), so the run of plain bytes before it is found without a loop.
char* JsonLinesFormat::write_special(std::string_view bytes, char* at) const {
  const auto write_byte = [this](char byte, char* to) {
    const Written& written = written_[static_cast<unsigned char>(byte)];
    std::memcpy(to, written.bytes.data(), written.bytes.size());
    return to + written.length;
  };
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i + kWord <= n) {
    std::uint64_t word;
    std::memcpy(&word, p + i, kWord);
    const std::uint64_t found = suspects(word) & kTopBits;
    std::memcpy(at, &word, kWord);
    if (found == 0) {
      at += kWord;
      i += kWord;
      continue;
    }
    if constexpr (kWordsFromTheLowByte) {
      const auto plain = static_cast<std::size_t>(std::countr_zero(found)) / 8;
      at += plain;
      i += plain;
    }
    at = write_byte(p[i], at);
    ++i;
  }
  for (; i < n; ++i) at = write_byte(p[i], at);
  return at;
}

// The object is made in row_, with room for the most each value can become, then appended to
// `out` whole: the room is kept from row to row rather than made in `out` (filled with zeros)
// for each, a speed trick.
void JsonLinesFormat::append_trimmed_row(const std::vector<std::string_view>& values,
                                         std::string& out) {
  std::size_t size = 0;
  for (const std::string_view value : values) size += value.size();
  const std::size_t room = openings_size_ + kMostWritten * size + closing_.size() +
                           (kShortOpening + kRoomAfter) * openings_.size() + kRoomAfter;
  if (row_.size() < room) row_.resize(room);
  char* const start = row_.data();
  char* at = start;
  const char* openings = openings_text_.data();
  const std::size_t count = std::min(values.size(), openings_.size());
  // The values of blanks only at the end of the record become their openings alone, which lie
  // one after the other in openings_text_: one copy for them all.
  std::size_t written = count;
  while (written > 0 && all_blanks(values[written - 1])) --written;
  for (std::size_t i = 0; i < written; ++i) {
    const Opening opening = openings_[i];
    if (opening.length <= kShortOpening) {
      std::memcpy(at, openings + opening.at, kShortOpening);
    } else {
      std::memcpy(at, openings + opening.at, opening.length);
    }
    at += opening.length;
    const std::string_view value = values[i];
    std::size_t kept = 0;
    if (copy_plain(value, at, kept)) {
      at += kept;
    } else {
      at = write_special(value.substr(0, kept), at);
    }
  }
  if (written < count) {
    const std::size_t from = openings_[written].at;
    const std::size_t length = openings_[count - 1].at + openings_[count - 1].length - from;
    std::memcpy(at, openings + from, length);
    at += length;
  }
  std::memcpy(at, closing_.data(), closing_.size());
  at += closing_.size();
  out.append(start, static_cast<std::size_t>(at - start));
}

std::unique_ptr<RowFormat> make_json_lines_rows(const BatchRequest& request) {
  return std::make_unique<JsonLinesRows>(request);
}

}  // namespace mergeloom
