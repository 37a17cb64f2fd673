#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common_names.h"
#include "dos.h"
#include "startup.h"
#include "streams.h"
#include "transform.h"

namespace text {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;  // a host option used wrongly

inline constexpr std::size_t kInstructionTextSize = 15;  // 14 characters and a terminator
inline constexpr int kFirstFilterVersion = 2;            // DOS 2 reads the console directly

// What the host options change in the conversion; by default nothing.
struct Conversion {
  const CaseMap* cases = nullptr;  // u and s by a code page's letters
  bool unix_text = false;          // LF line ends and no end-of-file mark
  const CodePage* utf8 = nullptr;  // with unix_text: bytes from 128 on as UTF-8 in this page
  // In file mode: a zero byte ends its line's text, as on DOS, unless a host option is given.
  bool zero_ends_text = true;
};

// The whole run: the tail's words (the program's own name not included) to the exit status.
int run_text(Dos& dos, std::span<const char* const> tail);

// The usage screen, in its 17 writes.
void print_usage(TextWriter& standard_error);
// The same screen as one text with LF line ends.
std::string usage_text();

}  // namespace text
