#pragma once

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

}  // namespace mergeloom
