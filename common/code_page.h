#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "utf8.h"

namespace dostools {

// The character at the start of UTF-8 text, as the code page byte whose glyph it is.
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

// The byte that upper case and the byte that lower case turn each byte into: the ASCII letters
// always, and the page's letters that have a counterpart in the page too.
struct CaseMap {
  static constexpr std::size_t kBytes = 256;
  std::array<unsigned char, kBytes> upper;
  std::array<unsigned char, kBytes> lower;
};

// A DOS code page: bytes 0 to 127 are ASCII, 128 to 255 the page's own letters, lines and signs.
// On the screen every byte is a glyph: 0 a blank, 1 to 31 and 127 the pictures of the IBM PC
// (the same in every page), 32 to 126 themselves, 128 to 255 the page's characters. As text
// (CSV, names in messages, host names, Unix text) bytes 0 to 127 are themselves. All in UTF-8.
class CodePage {
 public:
  static constexpr int kBytes = 256;
  static constexpr int kHighBytes = kBytes - kFirstNonAscii;  // the page's own: 128 to 255
  using HighBytes = std::array<unsigned char, kHighBytes>;

  // A page from the code points of its bytes 128 to 255 and the bytes their upper and their lower
  // case are (made at build time, in code_page.cpp, where it is defined).
  constexpr CodePage(int number, std::string_view iconv_name,
                     const std::array<char32_t, kHighBytes>& high, const HighBytes& upper,
                     const HighBytes& lower);

  int number() const { return number_; }
  std::string_view iconv_name() const { return {iconv_name_.data(), iconv_name_length_}; }
  // The Unicode code point of a byte taken as text.
  char32_t code_point(unsigned char byte) const { return code_points_[byte]; }
  // The byte as text in UTF-8: an ASCII byte is itself.
  std::string_view text(unsigned char byte) const { return text_[byte].view(); }
  // The byte's glyph on the screen in UTF-8.
  std::string_view glyph(unsigned char byte) const { return glyphs_[byte].view(); }
  // The byte each byte's upper and lower case is.
  const CaseMap& cases() const { return cases_; }

  // The text (or the glyphs) of every byte of `bytes`, appended to `out`.
  void append_text(std::string_view bytes, std::string& out) const;
  void append_glyphs(std::string_view bytes, std::string& out) const;
  // The bytes as text, in a string of their own.
  std::string text_of(std::string_view bytes) const;

  // The character at the start of `text` as the byte whose glyph it is; where a page's own
  // letter (128 to 255) is also a control byte's picture (850's pilcrow), the letter.
  Utf8Character decode_utf8(std::string_view text) const;

 private:
  int number_ = 0;
  std::array<char, 15> iconv_name_{};  // held in place: the pages hold no address
  unsigned char iconv_name_length_ = 0;
  std::array<char32_t, kBytes> code_points_{};
  std::array<Utf8, kBytes> text_{};
  std::array<Utf8, kBytes> glyphs_{};
  CaseMap cases_{};
};

// The page numbered `number`, or null when there is none of that number.
const CodePage* find_code_page(int number);
// The page a run uses unless told otherwise: 437, the IBM PC's own.
inline constexpr int kDefaultCodePage = 437;
const CodePage& default_code_page();
// The numbers of every page known, in ascending order, separated by ", " (as messages and the
// help list them: "437, 737, ..., 866").
std::string code_page_numbers();
// Every page known, in ascending order of number.
std::span<const CodePage> all_code_pages();

}  // namespace dostools
