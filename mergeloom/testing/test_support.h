#pragma once

// Small helpers shared by the tests. Not part of the program.

#include <unistd.h>

#include <cstddef>
#include <functional>
#include <string>

#include "dos_error.h"
#include "keys.h"

namespace mergeloom::testing_support {

// The key that gives the character `c`.
inline Key ch(unsigned char c) {
  return {Key::Kind::kCharacter, c};
}
// A key that gives no character.
inline Key k(Key::Kind kind) {
  return {kind, 0};
}

// Closes `fd` unless it is closed already (-1), and marks it closed.
inline void close_once(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// `count` zero bytes.
inline std::string zeros(std::size_t count) {
  return std::string(count, '\0');
}

// Bytes 0 to n-1 of a recognisable pattern: the letters from `first` on, over and over.
inline std::string pattern(std::size_t n, char first = 'a') {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += static_cast<char>(first + i % 26);
  return text;
}

// The error number `action` fails with, or 0 when it does not fail.
inline int error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const DosError& e) {
    return e.number;
  }
  return 0;
}

}  // namespace mergeloom::testing_support
