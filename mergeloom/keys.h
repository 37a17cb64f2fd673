#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "common_names.h"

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

// What the bytes of a keyboard are: code page bytes as they are, or UTF-8 (a terminal whose
// locale is UTF-8).
enum class KeyboardEncoding { kCodePageBytes, kUtf8 };

// Turns the bytes a keyboard sends into keys: Enter (CR or LF), Backspace (DEL or BS), Ctrl-C
// (Break), Esc, and the escape sequences of the cursor and editing keys; any other complete
// escape sequence is a key that gives no character, and an ESC that begins no sequence is the
// Esc key, the bytes after it keys of their own. Every other byte is a character key; from a
// UTF-8 keyboard a character of two or more bytes is one key instead, its code page byte (or no
// character, when the code page does not have it), and bytes that are not well-formed UTF-8
// are keys of their own. No I/O.
class KeyDecoder {
 public:
  // With `crlf_is_one_enter`, a LF that directly follows a CR belongs to the same Enter. A UTF-8
  // keyboard's characters become the bytes of `code_page`.
  explicit KeyDecoder(bool crlf_is_one_enter = false,
                      KeyboardEncoding encoding = KeyboardEncoding::kCodePageBytes,
                      const CodePage& code_page = default_code_page())
      : crlf_is_one_enter_(crlf_is_one_enter), encoding_(encoding), page_(&code_page) {}

  // Decodes the key at the start of `bytes` and sets `used` to the number of bytes it took.
  // Returns nothing when `bytes` is empty, or holds only the beginning of an escape sequence (or
  // of a UTF-8 character) and `more_may_follow`; then `used` counts only bytes that were skipped
  // (a LF after a CR). Without `more_may_follow` the beginning of a sequence is the Esc key (the
  // beginning of a character, its bytes).
  std::optional<Key> decode(std::string_view bytes, bool more_may_follow, std::size_t& used);

 private:
  bool crlf_is_one_enter_;
  KeyboardEncoding encoding_;
  const CodePage* page_;
  bool after_cr_ = false;
};

}  // namespace mergeloom
