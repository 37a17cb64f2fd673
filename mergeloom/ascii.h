#pragma once

// The bytes the converter tells apart by name: the control bytes of the keyboard and of the
// header file, and the few printable ones with a meaning of their own in an answer or a header.

namespace mergeloom::ascii {

inline constexpr unsigned char kNul = 0x00;
inline constexpr unsigned char kCtrlC = 0x03;
inline constexpr unsigned char kBackspace = 0x08;
inline constexpr unsigned char kTab = 0x09;
inline constexpr unsigned char kLf = 0x0a;
inline constexpr unsigned char kCr = 0x0d;
inline constexpr unsigned char kCtrlZ = 0x1a;
inline constexpr unsigned char kEsc = 0x1b;
inline constexpr unsigned char kBlank = ' ';
inline constexpr unsigned char kQuote = '"';
inline constexpr unsigned char kComma = ',';
inline constexpr unsigned char kDel = 0x7f;
inline constexpr unsigned char kFirstNonAscii = 0x80;  // code page letters; UTF-8 past ASCII

}  // namespace mergeloom::ascii
