#pragma once

// Plain models of text's line transformation and line readers, written straight from their
// rules with no regard for speed, for the fuzz targets to check the real ones against.
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common_names.h"
#include "driver.h"
#include "exit_status.h"
#include "fuzz_check.h"
#include "host_options.h"
#include "streams.h"
#include "transform.h"

namespace text_model {

using text::InstructionSet;
using text::LineEnd;
using Lines = std::vector<std::string>;

// The host's rules, which come before the DOS command line: a tail that asks for one of the
// host's own texts (--help or --version among the options, -h alone) is answered without reading
// any file or the console, with its text on standard output and nothing on standard error; host
// options used wrongly, and a word with two dashes in the letters' place (after the options and
// a "--" that ends them; in the DOS command line after its redirection words), are answered with
// status 2, a line on standard error and nothing else. Every host option the program takes is
// decided here, and only here, for every fuzz target.
struct HostOptions {
  bool unix_text = false;
  bool utf8 = false;
  const text::CodePage* page = nullptr;
  bool in_place = false;
  bool help = false;
  bool version = false;
  std::size_t taken = 0;  // the words the options took, a closing "--" included
  bool bad = false;
};

// The word in the letters' place: the first after the options, in the DOS command line the first
// that is no redirection word (an empty word is none either).
inline const std::string* letters_place(const std::vector<std::string>& words, std::size_t from,
                                        bool in_place) {
  for (std::size_t i = from; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (in_place) return &word;
    if (word.empty() || word[0] == '<' || word[0] == '>' || word[0] == '=') continue;
    return &word;
  }
  return nullptr;
}
inline HostOptions host_options(const std::vector<std::string>& words) {
  HostOptions o;
  bool in_place_only = false;
  auto& i = o.taken;
  while (i < words.size()) {
    const std::string& word = words[i];
    if (word == "--") {
      ++i;
      break;
    }
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const bool valued = equals != std::string::npos;
    const std::string value = valued ? word.substr(equals + 1) : "";
    if (name == "--codepage") {
      ++i;
      std::string number = value;
      if (!valued) {
        if (i == words.size()) return o.bad = true, o;
        number = words[i++];
      }
      for (const text::CodePage& page : text::all_code_pages()) {
        if (std::to_string(page.number()) == number) o.page = &page;
      }
      if (o.page == nullptr) return o.bad = true, o;
      continue;
    }
    if (name == "--backup") {
      if (valued && (value.empty() || value.find('/') != std::string::npos)) {
        return o.bad = true, o;
      }
      in_place_only = true;
      ++i;
      continue;
    }
    const bool flag = name == "--unix" || name == "--utf8" || name == "--in-place" ||
                      name == "--keep-date" || name == "--force" || name == "--follow-symlinks" ||
                      name == "--help" || name == "--version";
    if (!flag) break;
    if (valued) return o.bad = true, o;
    o.unix_text |= name == "--unix";
    o.utf8 |= name == "--utf8";
    o.in_place |= name == "--in-place";
    o.help |= name == "--help";
    o.version |= name == "--version";
    in_place_only |= name == "--keep-date" || name == "--force" || name == "--follow-symlinks";
    ++i;
  }
  o.bad = (o.utf8 && !o.unix_text) || (in_place_only && !o.in_place);
  if (const std::string* letters = letters_place(words, i, o.in_place)) {
    o.bad |= letters->starts_with("--");
  }
  return o;
}

struct HostAnswer {
  int status;
  std::string standard_output;
  bool error_line = false;  // one line on standard error
};
inline std::optional<HostAnswer> host_answer(const std::vector<std::string>& words) {
  const HostOptions o = host_options(words);
  if (o.bad) return HostAnswer{text::kExitUsage, "", true};
  if (o.help || (words.size() == 1 && words[0] == "-h")) {
    return HostAnswer{text::kExitSuccess, text::help_text()};
  }
  if (o.version) return HostAnswer{text::kExitSuccess, text::version_text()};
  return std::nullopt;
}

inline bool blank(unsigned char c) {
  return c == ' ' || c == '\t';
}
inline bool high(unsigned char c) {
  return c >= 128;
}

// The quotation state as each of the passes d, r, u and s begins it: outside any quotation.
struct Quotes {
  bool keep;
  bool in_quote = false;
  unsigned char quote_char = ' ';
  bool track(unsigned char c) {
    if ((c == '\'' || c == '"') && keep) {
      if (c == quote_char) {
        quote_char = ' ';
        in_quote = false;
      } else if (!in_quote) {
        in_quote = true;
        quote_char = c;
      }
    }
    return in_quote;
  }
};

inline std::string delete_all(const std::string& s, bool keep) {
  Quotes q{keep};
  std::string out;
  for (unsigned char c : s) {
    if (q.track(c) || !blank(c)) out += static_cast<char>(c);
  }
  return out;
}

inline std::string delete_leading(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && blank(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

inline std::string delete_trailing(std::string s, LineEnd line_end) {
  const bool line_feed = line_end == LineEnd::kept && !s.empty() && s.back() == '\n';
  if (line_feed) s.pop_back();
  while (!s.empty() && blank(static_cast<unsigned char>(s.back()))) s.pop_back();
  if (line_feed) s += '\n';
  return s;
}

inline std::string reduce_blanks(const std::string& s, bool keep) {
  Quotes q{keep};
  std::string out;
  bool after_blank = false;
  for (unsigned char c : s) {
    if (q.track(c) || high(c) || !blank(c)) {
      out += static_cast<char>(c);
      after_blank = false;
    } else if (!after_blank) {
      out += ' ';
      after_blank = true;
    }
  }
  return out;
}

inline std::string change_case(std::string s, bool keep, char first, int shift) {
  Quotes q{keep};
  for (char& ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (q.track(c) || high(c)) continue;
    if (c >= first && c < first + 26) ch = static_cast<char>(c + shift);
  }
  return s;
}

// u and s under a code page: each letter of the page that has a counterpart in it.
inline std::string change_case_by_page(std::string s, bool keep, bool upper,
                                       const text::CodePage& page) {
  Quotes q{keep};
  for (char& ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (q.track(c)) continue;
    if (high(c)) {
      ch = static_cast<char>(upper ? page.cases().upper[c] : page.cases().lower[c]);
    } else if (upper && c >= 'a' && c <= 'z') {
      ch = static_cast<char>(c - 32);
    } else if (!upper && c >= 'A' && c <= 'Z') {
      ch = static_cast<char>(c + 32);
    }
  }
  return s;
}

inline std::string transform(std::string s, InstructionSet set, LineEnd line_end,
                             const text::CodePage* page) {
  const bool keep = (set & text::KEEP_QUOTED) != 0;
  if (set & text::DELETE_ALL) s = delete_all(s, keep);
  if (set & text::DELETE_LEADING) s = delete_leading(s);
  if (set & text::DELETE_TRAILING) s = delete_trailing(s, line_end);
  if (set & text::REDUCE_BLANKS) s = reduce_blanks(s, keep);
  if (page == nullptr) {
    if (set & text::TO_UPPER) s = change_case(s, keep, 'a', -32);
    if (set & text::TO_LOWER) s = change_case(s, keep, 'A', 32);
  } else {
    if (set & text::TO_UPPER) s = change_case_by_page(s, keep, true, *page);
    if (set & text::TO_LOWER) s = change_case_by_page(s, keep, false, *page);
  }
  return s;
}

inline std::string transform(std::string s, InstructionSet set, LineEnd line_end) {
  const bool keep = (set & text::KEEP_QUOTED) != 0;
  if (set & text::DELETE_ALL) s = delete_all(s, keep);
  if (set & text::DELETE_LEADING) s = delete_leading(s);
  if (set & text::DELETE_TRAILING) s = delete_trailing(s, line_end);
  if (set & text::REDUCE_BLANKS) s = reduce_blanks(s, keep);
  if (set & text::TO_UPPER) s = change_case(s, keep, 'a', -32);
  if (set & text::TO_LOWER) s = change_case(s, keep, 'A', 32);
  return s;
}

inline constexpr char kCr = '\r';
inline constexpr char kLf = '\n';
inline constexpr char kMark = 26;
inline constexpr std::size_t kMax = text::kMaxLineLength;

// A disk file's characters: CR LF is one LF, the end-of-file mark ends them.
inline std::string translated_file(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == kMark) break;
    if (bytes[i] == kCr && i + 1 < bytes.size() && bytes[i + 1] == kLf) {
      out += kLf;
      ++i;
    } else {
      out += bytes[i];
    }
  }
  return out;
}

// The keyboard's characters: a line at a time, CR delivered as LF, the end-of-file mark
// discarding its line and ending them, 512 characters without CR handed out as they are.
inline std::string typed_keys(const std::string& bytes, std::string& echo) {
  std::string out;
  std::string line;
  for (char c : bytes) {
    if (c == kMark) {
      line.clear();
      return out;
    }
    if (c == kCr) {
      echo += "\r\n";
      out += line + kLf;
      line.clear();
      continue;
    }
    echo += c;
    line += c;
    if (line.size() == text::kStreamBufferSize) {
      out += line;
      line.clear();
    }
  }
  return out + line;
}

// read a file line over a run of characters: at most 511, ending after an LF.
inline Lines file_lines(const std::string& chars) {
  Lines lines;
  std::size_t i = 0;
  while (i < chars.size()) {
    std::string line;
    while (i < chars.size() && line.size() < kMax) {
      line += chars[i++];
      if (line.back() == kLf) break;
    }
    lines.push_back(line);
  }
  return lines;
}

inline Lines without_line_feeds(Lines lines) {
  for (std::string& line : lines) {
    if (!line.empty() && line.back() == kLf) line.pop_back();
  }
  return lines;
}

// read a console line: bytes whole, CR LF or a lone LF ends a line, a CR followed by anything
// else is dropped (a zero byte after it is a character, as everywhere on this path), the
// end-of-file mark or the end of the input ends the input. The text before the mark is dropped; the
// text before the end of the input itself is the last line, set into last (empty when there is
// none).
inline Lines console_lines(const std::string& bytes, std::string& last) {
  Lines lines;
  std::size_t i = 0;
  int look_ahead = -1;
  auto next = [&]() -> int {
    if (look_ahead >= 0) return std::exchange(look_ahead, -1);
    if (i == bytes.size()) return -1;
    return static_cast<unsigned char>(bytes[i++]);
  };
  for (;;) {
    std::string line;
    for (;;) {
      if (line.size() == kMax) break;
      const int c = next();
      last = c < 0 ? line : std::string();
      if (c < 0 || c == kMark) return lines;
      if (c == kLf) break;
      if (c == kCr) {
        const int d = next();
        last = d < 0 ? line : std::string();
        if (d < 0) return lines;
        if (d == kLf) break;
        look_ahead = d;
        continue;
      }
      line += static_cast<char>(c);
    }
    lines.push_back(line);
  }
}

// Written to a disk file: an LF that does not directly follow a CR goes out as CR LF.
inline std::string written_to_disk(const std::string& chars) {
  std::string out;
  for (char c : chars) {
    if (c == kLf && (out.empty() || out.back() != kCr)) out += kCr;
    out += c;
  }
  return out;
}

// Written to the console or another device: every LF goes out as CR LF.
inline std::string written_to_device(const std::string& chars) {
  std::string out;
  for (char c : chars) {
    if (c == kLf) out += kCr;
    out += c;
  }
  return out;
}

// Whether a file looks binary to --in-place: a zero byte before its first end-of-file mark, or
// after that mark any byte but a mark or a zero (DOS's padding).
inline bool looks_binary(const std::string& bytes) {
  const std::size_t mark = bytes.find('\x1a');
  if (bytes.substr(0, mark).find('\0') != std::string::npos) return true;
  if (mark == std::string::npos) return false;
  return bytes.find_first_not_of(std::string("\x1a\0", 2), mark) != std::string::npos;
}

// Written as Unix text: every byte as it is, or with a page the bytes from 128 on as the UTF-8
// of their characters.
inline std::string written_as_unix(const std::string& chars, const text::CodePage* utf8) {
  if (utf8 == nullptr) return chars;
  std::string out;
  for (char ch : chars) {
    const auto c = static_cast<unsigned char>(ch);
    if (!high(c)) {
      out += ch;
      continue;
    }
    const char32_t u = utf8->code_point(c);
    if (u < 0x800) {
      out += static_cast<char>(0xc0 | (u >> 6));
    } else {
      out += static_cast<char>(0xe0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3f));
    }
    out += static_cast<char>(0x80 | (u & 0x3f));
  }
  return out;
}

// The text of a line: up to its first zero byte. So file mode without host options takes it, as
// the DOS program did; on the filter paths and in the host's modes a zero is a character.
inline std::string up_to_zero(const std::string& line) {
  return line.substr(0, line.find('\0'));
}

}  // namespace text_model
