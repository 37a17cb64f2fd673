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

// The DOS command line (its words split, the redirections taken out), converted as `conversion`
// says, to the exit status.
int run_command_line(Dos& dos, const CommandWords& words, const Conversion& conversion);

}  // namespace text
