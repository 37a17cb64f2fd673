#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mergeloom {

// The glyph of a screen byte as code page 437 shows it, in UTF-8. Byte 0 shows as a blank and
// 32 to 126 as themselves; every other byte has its picture (1 a smiling face, 127 a house,
// 128 to 255 the letters, lines and signs of the code page).
std::string_view cp437_glyph(unsigned char byte);

// The glyphs of every byte of `bytes`, appended to `out`.
void append_cp437(std::string_view bytes, std::string& out);

// The character at the start of UTF-8 text, as the code page 437 byte whose glyph it is.
struct Utf8Character {
  enum class State {
    kByte,           // `byte` has the character as its glyph (an ASCII byte is itself)
    kNotInCodePage,  // a whole character that no byte of the code page shows
    kIncomplete,     // the beginning of a character, cut at the end of the text
    kInvalid,        // the first byte begins no character of well-formed UTF-8
  };
  State state = State::kInvalid;
  std::size_t length = 0;  // the bytes of the character, with kByte and kNotInCodePage
  unsigned char byte = 0;  // with kByte
};
Utf8Character decode_utf8_as_cp437(std::string_view text);

}  // namespace mergeloom
