#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace text {

// Hands put the pieces of format with each %s replaced by the next of the arguments.
template <class Put>
void put_formatted(Put put, std::string_view format,
                   std::initializer_list<std::string_view> arguments) {
  const auto* argument = arguments.begin();
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = format.find("%s", from);
    if (at == std::string_view::npos || argument == arguments.end()) break;
    put(format.substr(from, at - from));
    put(*argument);
    ++argument;
    from = at + 2;
  }
  put(format.substr(from));
}

}  // namespace text
