#pragma once

#include <string>
#include <string_view>

namespace mergeloom {

// The glyph of a screen byte as code page 437 shows it, in UTF-8. Byte 0 shows as a blank and
// 32 to 126 as themselves; every other byte has its picture (1 a smiling face, 127 a house,
// 128 to 255 the letters, lines and signs of the code page).
std::string_view cp437_glyph(unsigned char byte);

// The glyphs of every byte of `bytes`, appended to `out`.
void append_cp437(std::string_view bytes, std::string& out);

}  // namespace mergeloom
