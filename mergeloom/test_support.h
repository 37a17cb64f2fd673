#pragma once

// Small helpers shared by the unit tests. Not part of the program.

#include <functional>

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
