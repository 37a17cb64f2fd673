#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace mergeloom {

// One keystroke as the converter sees it.
struct Key {
  enum class Kind {
    kCharacter,  // a key that gives a character: `ch` holds it
    kEnter,
    kBackspace,
    kEscape,
    kLeft,
    kRight,
    kHome,
    kEnd,
    kInsert,
    kDelete,
    kBreak,  // Ctrl-C / Ctrl-Break, or the end of scripted input
    kOther,  // a function or other key that gives no character
  };
  Kind kind = Kind::kOther;
  unsigned char ch = 0;

  friend bool operator==(const Key&, const Key&) = default;
};

// Turns the bytes a keyboard sends into keys: Enter (CR or LF), Backspace (DEL or BS), Ctrl-C
// (Break), Esc, and the escape sequences of the cursor and editing keys; any other complete
// escape sequence is a key that gives no character, and an ESC that begins no sequence is the
// Esc key, the bytes after it keys of their own. Every other byte is a character key. No I/O.
class KeyDecoder {
 public:
  // With `crlf_is_one_enter`, a LF that directly follows a CR belongs to the same Enter.
  explicit KeyDecoder(bool crlf_is_one_enter = false) : crlf_is_one_enter_(crlf_is_one_enter) {}

  // Decodes the key at the start of `bytes` and sets `used` to the number of bytes it took.
  // Returns nothing when `bytes` is empty, or holds only the beginning of an escape sequence and
  // `more_may_follow`; then `used` counts only bytes that were skipped (a LF after a CR).
  // Without `more_may_follow` the beginning of a sequence is the Esc key.
  std::optional<Key> decode(std::string_view bytes, bool more_may_follow, std::size_t& used);

 private:
  bool crlf_is_one_enter_;
  bool after_cr_ = false;
};

}  // namespace mergeloom
