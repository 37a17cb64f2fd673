#include "cp437.h"

#include <array>
#include <optional>

#include "ascii.h"

namespace mergeloom {

namespace {

constexpr int kCodePageSize = 256;

// UTF-8 of each glyph of code page 437, by byte value (255 is the no-break space).
// clang-format off
constexpr std::array<std::string_view, kCodePageSize> kGlyphs = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",  // 0
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",  // 16
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",  // 32
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",  // 48
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",  // 64
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",  // 80
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",  // 96
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",  // 112
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",  // 128
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",  // 144
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",  // 160
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",  // 176
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",  // 192
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",  // 208
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",  // 224
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\xc2\xa0",  // 240
};
// clang-format on

// How many bytes a well-formed UTF-8 character beginning with `lead` has, and the range its
// second byte must lie in (which rules out overlong forms, surrogates and code points past
// U+10FFFF); 0 when `lead` begins none.
struct Lead {
  std::size_t length;
  unsigned char second_low;
  unsigned char second_high;
};
constexpr Lead lead_of(unsigned char lead) {
  if (lead >= 0xc2 && lead <= 0xdf) return {2, 0x80, 0xbf};
  if (lead == 0xe0) return {3, 0xa0, 0xbf};
  if (lead == 0xed) return {3, 0x80, 0x9f};
  if (lead >= 0xe1 && lead <= 0xef) return {3, 0x80, 0xbf};
  if (lead == 0xf0) return {4, 0x90, 0xbf};
  if (lead >= 0xf1 && lead <= 0xf3) return {4, 0x80, 0xbf};
  if (lead == 0xf4) return {4, 0x80, 0x8f};
  return {0, 0, 0};
}

bool is_continuation(unsigned char c) {
  return c >= 0x80 && c <= 0xbf;
}

// The byte whose glyph is `character` (the whole UTF-8 of one character), if there is one.
std::optional<unsigned char> byte_with_glyph(std::string_view character) {
  for (int b = 0; b < kCodePageSize; ++b) {
    if (kGlyphs[b] == character) return static_cast<unsigned char>(b);
  }
  return std::nullopt;
}

}  // namespace

std::string_view cp437_glyph(unsigned char byte) {
  return kGlyphs[byte];
}

void append_cp437(std::string_view bytes, std::string& out) {
  for (unsigned char c : bytes) out += kGlyphs[c];
}

Utf8Character decode_utf8_as_cp437(std::string_view text) {
  using State = Utf8Character::State;
  if (text.empty()) return {State::kIncomplete};
  const auto first = static_cast<unsigned char>(text[0]);
  if (first < ascii::kFirstNonAscii) return {State::kByte, 1, first};
  const Lead lead = lead_of(first);
  if (lead.length == 0) return {State::kInvalid};
  for (std::size_t i = 1; i < lead.length; ++i) {
    if (i == text.size()) return {State::kIncomplete};
    const auto c = static_cast<unsigned char>(text[i]);
    const bool fits = i == 1 ? c >= lead.second_low && c <= lead.second_high : is_continuation(c);
    if (!fits) return {State::kInvalid};
  }
  const auto byte = byte_with_glyph(text.substr(0, lead.length));
  if (!byte) return {State::kNotInCodePage, lead.length};
  return {State::kByte, lead.length, *byte};
}

}  // namespace mergeloom
