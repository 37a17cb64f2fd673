#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "streams.h"

namespace text {

inline constexpr std::size_t kMaxWords = 32;  // "c" included

// The words of the command tail as the driver gets them, and the names of the standard streams.
struct CommandWords {
  std::array<std::string_view, kMaxWords> words{};  // words[0] is "c"
  std::size_t count = 0;
  std::string_view input_name;   // after "<"; empty is the console
  std::string_view output_name;  // after ">" or ">>"
  bool append_output = false;    // ">>"
};

// Turns the tail's words into the driver's words: "<", ">", ">>" and "=" words are taken out
// (their names whole), and at most 32 words, "c" included, are kept; the rest of the tail is
// ignored.
CommandWords split_command_words(std::span<const char* const> tail);

struct StandardStreams {
  TextReader* input = nullptr;
  TextWriter* output = nullptr;
  TextWriter* error = nullptr;
};

// The outcome of opening the standard streams: a status when the run must end at once, and
// whether anything at all may be closed then.
struct StartFailure {
  int status = 1;
  bool close_streams = true;
};

std::optional<StartFailure> open_standard_streams(Streams& streams, const CommandWords& words,
                                                  StandardStreams& standard);

}  // namespace text
