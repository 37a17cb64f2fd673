#pragma once

#include "common_names.h"

// The bytes the filter gives a meaning to; the one case rule every comparison of names and
// letters follows (only the ASCII letters have a case) is the common library's (ascii_case.h).
namespace text {

inline constexpr char kTab = '\t';
inline constexpr char kLineFeed = '\n';
inline constexpr char kCarriageReturn = '\r';
inline constexpr char kEndOfFileMark = 26;  // Ctrl-Z
inline constexpr char kSpace = ' ';
inline constexpr char kDoubleQuote = '"';
inline constexpr char kApostrophe = '\'';

}  // namespace text
