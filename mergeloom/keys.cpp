/*
 * Recognizes one key at the front of a byte buffer and reports how many bytes it took, so the
 * caller drops those bytes and calls again. An ESC is first tried as the start of a sequence, then
 * a high byte as UTF-8 when the keyboard sends it, and whatever matches neither is taken as a
 * single byte. Incomplete input is not stored here: the caller must offer the same bytes again
 * with more behind them. Between calls the decoder remembers only whether the last key was a CR
 * whose LF may still come.
 */
#include "keys.h"

#include "ascii.h"

namespace mergeloom {

namespace {

// A control sequence longer than this is not a key: its ESC is the Esc key.
constexpr std::size_t kMaxSequence = 16;

using Kind = Key::Kind;

// How far the bytes after ESC make up a sequence.
struct Sequence {
  enum class State { kComplete, kPartial, kNone } state;
  std::size_t length = 0;  // with kComplete: the whole sequence, ESC included
  Kind kind = Kind::kOther;
};

bool is_final_byte(unsigned char c) {
  return c >= 0x40 && c <= 0x7e;
}
bool is_parameter_byte(unsigned char c) {
  return c >= 0x20 && c <= 0x3f;
}

// The body is what follows ESC [, final byte included, and must match whole: "3~" is Delete, while
// "1;5D" is kOther and not Left.
Kind csi_kind(std::string_view body) {
  if (body == "D") return Kind::kLeft;
  if (body == "C") return Kind::kRight;
  if (body == "H" || body == "1~") return Kind::kHome;
  if (body == "F" || body == "4~") return Kind::kEnd;
  if (body == "2~") return Kind::kInsert;
  if (body == "3~") return Kind::kDelete;
  return Kind::kOther;
}

Kind ss3_kind(unsigned char c) {
  switch (c) {
    case 'D':
      return Kind::kLeft;
    case 'C':
      return Kind::kRight;
    case 'H':
      return Kind::kHome;
    case 'F':
      return Kind::kEnd;
    default:
      return Kind::kOther;
  }
}

// ESC [ parameters... final, or ESC [ [ letter (the function keys of the Linux console)
Sequence match_csi(std::string_view bytes) {
  // The second '[' is itself in the final byte range, so without this branch the sequence would
  // end there and its letter would be taken as a typed character.
  if (bytes.size() >= 3 && bytes[2] == '[') {
    if (bytes.size() < 4) return {Sequence::State::kPartial};
    if (!is_final_byte(static_cast<unsigned char>(bytes[3]))) return {Sequence::State::kNone};
    return {Sequence::State::kComplete, 4, Kind::kOther};
  }
  // For ESC [ 3 ~ the final byte is at i = 3: the length is 4 and the body is the i - 1 = 2
  // characters "3~".
  for (std::size_t i = 2; i < bytes.size() && i < kMaxSequence; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (is_final_byte(c))
      return {Sequence::State::kComplete, i + 1, csi_kind(bytes.substr(2, i - 1))};
    if (!is_parameter_byte(c)) return {Sequence::State::kNone};
  }
  // With 16 bytes and no final byte, waiting longer cannot help, so the ESC is released instead of
  // holding back the input.
  return {bytes.size() < kMaxSequence ? Sequence::State::kPartial : Sequence::State::kNone};
}

// ESC O final
Sequence match_ss3(std::string_view bytes) {
  if (bytes.size() < 3) return {Sequence::State::kPartial};
  const auto c = static_cast<unsigned char>(bytes[2]);
  if (!is_final_byte(c)) return {Sequence::State::kNone};
  return {Sequence::State::kComplete, 3, ss3_kind(c)};
}

Sequence match_sequence(std::string_view bytes) {
  if (bytes.size() < 2) return {Sequence::State::kPartial};
  if (bytes[1] == '[') return match_csi(bytes);
  if (bytes[1] == 'O') return match_ss3(bytes);
  return {Sequence::State::kNone};
}

Key single_byte_key(unsigned char c) {
  switch (c) {
    case ascii::kCr:
    case ascii::kLf:
      return {Kind::kEnter, 0};
    case ascii::kBackspace:
    case ascii::kDel:
      return {Kind::kBackspace, 0};
    case ascii::kCtrlC:
      return {Kind::kBreak, 0};
    case ascii::kEsc:
      return {Kind::kEscape, 0};
    default:
      return {Kind::kCharacter, c};
  }
}

}  // namespace

std::optional<Key> KeyDecoder::decode(std::string_view bytes, bool more_may_follow,
                                      std::size_t& used) {
  used = 0;
  // An empty buffer leaves the flag set, so a LF that arrives in a later read is still skipped.
  if (after_cr_ && !bytes.empty()) {
    after_cr_ = false;
    if (static_cast<unsigned char>(bytes[0]) == ascii::kLf) {
      used = 1;
      bytes.remove_prefix(1);
    }
  }
  if (bytes.empty()) return std::nullopt;
  const auto first = static_cast<unsigned char>(bytes[0]);
  if (first == ascii::kEsc) {
    const Sequence sequence = match_sequence(bytes);
    if (sequence.state == Sequence::State::kPartial && more_may_follow) return std::nullopt;
    if (sequence.state == Sequence::State::kComplete) {
      used += sequence.length;
      return Key{sequence.kind, 0};
    }
  }
  if (encoding_ == KeyboardEncoding::kUtf8 && first >= ascii::kFirstNonAscii) {
    const Utf8Character character = page_->decode_utf8(bytes);
    if (character.state == Utf8Character::State::kIncomplete && more_may_follow) {
      return std::nullopt;
    }
    if (character.state == Utf8Character::State::kByte) {
      used += character.length;
      return Key{Kind::kCharacter, character.byte};
    }
    if (character.state == Utf8Character::State::kNotInCodePage) {
      used += character.length;
      return Key{Kind::kOther, 0};
    }
  }
  // An ESC without a sequence and a high byte that gave no UTF-8 key also end here, taking one
  // byte; the bytes behind them are decoded by later calls.
  used += 1;
  after_cr_ = crlf_is_one_enter_ && first == ascii::kCr;
  return single_byte_key(first);
}

}  // namespace mergeloom
