#include "json_text.h"

#include <cstdint>

#include "ascii.h"
#include "common_names.h"

namespace mergeloom {

namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr char kReplacement[] = "\uFFFD";
constexpr char kBackslash = '\\';
constexpr char kQuote = '"';
constexpr std::size_t kHexDigits = 4;
constexpr std::uint32_t kFirstHighSurrogate = 0xd800;
constexpr std::uint32_t kFirstLowSurrogate = 0xdc00;
constexpr std::uint32_t kPastLowSurrogates = 0xe000;
constexpr std::uint32_t kFirstAbovePlane0 = 0x10000;
constexpr int kSurrogateBits = 10;

// The value of four hex digits at `at`, or false.
bool read_hex4(std::string_view json, std::size_t at, std::uint32_t& value) {
  // Checked before the loop, so that indexing stays inside the view.
  if (at + kHexDigits > json.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + kHexDigits; ++i) {
    const char c = json[i];
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    // Each digit moves the earlier ones up four bits: 00fc goes 0, 0, 0xf, 0xfc.
    value = value << 4 | digit;
  }
  return true;
}

// The caller passes no surrogate and nothing above 0x10ffff, so four bytes are enough. 0xfc takes
// two: 0xc0 | 3 is 0xc3, and 0x80 | 0x3c is 0xbc.
void append_utf8(std::uint32_t code, std::string& out) {
  const auto byte = [&out](std::uint32_t b) { out += static_cast<char>(b); };
  if (code < 0x80) {
    byte(code);
  } else if (code < 0x800) {
    byte(0xc0 | code >> 6);
    byte(0x80 | (code & 0x3f));
  } else if (code < kFirstAbovePlane0) {
    byte(0xe0 | code >> 12);
    byte(0x80 | (code >> 6 & 0x3f));
    byte(0x80 | (code & 0x3f));
  } else {
    byte(0xf0 | code >> 18);
    byte(0x80 | (code >> 12 & 0x3f));
    byte(0x80 | (code >> 6 & 0x3f));
    byte(0x80 | (code & 0x3f));
  }
}

// The \uXXXX escape at `at` (just past its backslash and u), a pair of surrogates taken whole;
// `at` moves past it.
bool read_unicode_escape(std::string_view json, std::size_t& at, std::string& text) {
  std::uint32_t code = 0;
  if (!read_hex4(json, at, code)) return false;
  at += kHexDigits;
  // A low surrogate is valid only as the second half of a pair, which is taken below.
  if (code >= kFirstLowSurrogate && code < kPastLowSurrogates) return false;
  if (code >= kFirstHighSurrogate && code < kFirstLowSurrogate) {
    std::uint32_t low = 0;
    // The four digits just read lie before `at`, so it is at most the view's size and substr
    // cannot throw.
    if (json.substr(at, 2) != "\\u" || !read_hex4(json, at + 2, low) || low < kFirstLowSurrogate ||
        low >= kPastLowSurrogates) {
      return false;
    }
    at += 2 + kHexDigits;
    // Each half carries ten bits: d83d de00 gives 0x10000 + (0x3d << 10) + 0x200, which is
    // 0x1f600.
    code = kFirstAbovePlane0 + ((code - kFirstHighSurrogate) << kSurrogateBits) +
           (low - kFirstLowSurrogate);
  }
  append_utf8(code, text);
  return true;
}

}  // namespace

void append_json_ascii(unsigned char byte, std::string& out) {
  const char c = static_cast<char>(byte);
  if (c == kQuote || c == kBackslash) {
    out += kBackslash;
    out += c;
  } else if (byte < ascii::kBlank || byte == ascii::kDel) {
    out += "\\u00";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
  } else {
    out += c;
  }
}

std::string json_string(std::string_view utf8) {
  std::string out(1, kQuote);
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < ascii::kFirstNonAscii) {
      append_json_ascii(byte, out);
      continue;
    }
    // The code page matters only for the decoder's verdict and length: a character it lacks is
    // still well-formed, and its UTF-8 bytes are copied unchanged.
    const Utf8Character character = default_code_page().decode_utf8(utf8.substr(i));
    const bool whole = character.state == Utf8Character::State::kByte ||
                       character.state == Utf8Character::State::kNotInCodePage;
    if (whole) {
      out += utf8.substr(i, character.length);
      // One less than the length, as the loop's own step adds the last byte.
      i += character.length - 1;
    } else {
      // Only this one byte is replaced; decoding starts afresh at the next.
      out += kReplacement;
    }
  }
  return out + kQuote;
}

// `end` is set only on success, while `text` may hold the part read before a failure.
bool read_json_string(std::string_view json, std::size_t& end, std::string& text) {
  if (json.empty() || json[0] != kQuote) return false;
  text.clear();
  for (std::size_t at = 1; at < json.size();) {
    const char c = json[at];
    const auto byte = static_cast<unsigned char>(c);
    // An escaped quote does not get here, since an escape is consumed together with its backslash.
    if (c == kQuote) {
      end = at + 1;
      return true;
    }
    if (byte < ascii::kBlank) return false;
    if (c != kBackslash) {
      text += c;
      ++at;
      continue;
    }
    if (at + 1 == json.size()) return false;
    const char escape = json[at + 1];
    // Moved before the switch, because read_unicode_escape expects `at` on the first hex digit.
    at += 2;
    switch (escape) {
      case '"':
      case '\\':
      case '/':
        text += escape;
        break;
      case 'b':
        text += '\b';
        break;
      case 'f':
        text += '\f';
        break;
      case 'n':
        text += '\n';
        break;
      case 'r':
        text += '\r';
        break;
      case 't':
        text += '\t';
        break;
      case 'u':
        if (!read_unicode_escape(json, at, text)) return false;
        break;
      default:
        return false;
    }
  }
  return false;
}

}  // namespace mergeloom
