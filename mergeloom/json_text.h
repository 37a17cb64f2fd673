#pragma once

#include <string>
#include <string_view>

namespace mergeloom {

// How an ASCII byte stands inside a JSON string: a quote and a backslash after a backslash, a
// control byte (below 32, and DEL) as \u00XX in lower-case hex, every other byte as itself.
void append_json_ascii(unsigned char byte, std::string& out);

// A JSON string of UTF-8 text, quotes included; a byte that begins no well-formed character (a
// host name need not be UTF-8) becomes U+FFFD, so that the line always parses.
std::string json_string(std::string_view utf8);

// The text of a JSON string (`json` begins at its opening quote): its escapes undone, \uXXXX
// (a pair of surrogates as one character) as UTF-8. `end` is set just past the closing quote.
// False for anything else: no quote, a control byte, an unknown escape, a lone surrogate, no end.
bool read_json_string(std::string_view json, std::size_t& end, std::string& text);

}  // namespace mergeloom
