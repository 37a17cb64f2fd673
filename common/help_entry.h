#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dostools {

// The lines of a program's --help are at most kHelpWidth long.
inline constexpr std::size_t kHelpWidth = 79;

// An option's entry of a help text: two blanks and the option, then its description filled into
// lines of at most kHelpWidth, each line after the first `indent` blanks in. The description
// begins at column `indent`, or two blanks after an option that reaches it.
inline std::string help_entry(std::string_view option, std::string_view description,
                              std::size_t indent) {
  std::string out = "  " + std::string(option);
  if (out.size() < indent) {
    out.resize(indent, ' ');
  } else {
    out += "  ";
  }
  std::size_t line_start = 0;
  bool line_empty = true;
  while (!description.empty()) {
    const std::size_t end = description.find(' ');
    const std::string_view word = description.substr(0, end);
    description = end == std::string_view::npos ? std::string_view() : description.substr(end + 1);
    if (!line_empty && out.size() - line_start + 1 + word.size() > kHelpWidth) {
      out += '\n';
      line_start = out.size();
      out.append(indent, ' ');
      line_empty = true;
    }
    if (!line_empty) out += ' ';
    out += word;
    line_empty = false;
  }
  return out + "\n";
}

}  // namespace dostools
