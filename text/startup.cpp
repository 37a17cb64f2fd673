/*
 * Splits the command tail into the driver's words and the redirection names, then opens standard
 * input, output and error from them. Input is opened first and compared with the output name while
 * that is still unopened, since opening for writing empties a file. Each failed open's cause is
 * copied at once, because Streams keeps only the latest one.
 */
#include "startup.h"

#include "common_names.h"
#include "failure_log.h"
#include "same_file.h"

namespace text {
namespace {

constexpr std::string_view kProgramWord = "c";
constexpr std::string_view kCannotOpenStdin = "Can't open stdin file\n";
constexpr std::string_view kCannotCreateStdout = "Can't create stdout file\n";

// Cannot open NAME for output.
void refuse_output(TextWriter& error, std::string_view name) {
  // The text is put in three parts around the name: "%s" is found at 12, so 12 bytes go before the
  // name and the 13 from offset 14 after it.
  const std::size_t at = kCannotOpenOutput.find("%s");
  error.put(kCannotOpenOutput.data(), at);
  const std::string shown = shown_name(name);
  error.put(shown.data(), shown.size());
  error.put(kCannotOpenOutput.data() + at + 2, kCannotOpenOutput.size() - at - 2);
}

// The whole name: a cut name would open, or empty, a file the user did not name.
std::string_view redirection_name(std::string_view word, std::size_t skip) {
  return word.substr(skip);
}

// The name a standard stream's failure is reported under: its word's name, or the stream's own.
std::string_view stream_name(std::string_view word_name, std::string_view standard_name) {
  return word_name.empty() ? standard_name : word_name;
}

}  // namespace

CommandWords split_command_words(std::span<const char* const> tail) {
  CommandWords result;
  result.words[result.count++] = kProgramWord;
  for (const char* raw : tail) {
    // Once 31 words have joined "c", nothing further is looked at, so a redirection beyond that
    // point has no effect either.
    if (result.count == kMaxWords) break;
    const std::string_view word(raw);
    if (word.empty()) continue;
    if (word.front() == '<') {
      result.input_name = redirection_name(word, 1);
    } else if (word.starts_with(">>")) {
      // Tested before the single ">", which would read ">>log" as the name ">log".
      result.output_name = redirection_name(word, 2);
      result.append_output = true;
    } else if (word.front() == '>') {
      result.output_name = redirection_name(word, 1);
      // The last output redirection wins: ">>a" followed by ">b" empties b and leaves a unopened.
      result.append_output = false;
    } else if (word.front() != '=') {
      result.words[result.count++] = word;
    }
  }
  return result;
}

// The pointers put in standard belong to streams; nullopt means all three are open.
std::optional<StartFailure> open_standard_streams(Streams& streams, const CommandWords& words,
                                                  StandardStreams& standard) {
  standard.input = streams.open_reader(words.input_name, kStandardInput);
  const std::string input_cause = standard.input == nullptr ? streams.open_failure_cause() : "";
  // Reading the file that standard output writes would empty it or grow it without end.
  if (standard.input != nullptr && is_one_file(streams.dos(), *standard.input, words.output_name)) {
    // Standard output stays unopened here, so the file keeps its contents.
    standard.error = streams.open_writer({}, Access::append, kStandardError);
    if (standard.error == nullptr) return StartFailure{1, false};
    const std::string_view refused =
        words.output_name.empty() ? kStandardOutputName : words.output_name;
    refuse_output(*standard.error, refused);
    streams.failures().add(kOpenVerb, refused, std::string(kSameFileCause));
    return StartFailure{};
  }
  // Opened even when the input failed, so ">out" is created or emptied before the missing input is
  // reported.
  standard.output = streams.open_writer(
      words.output_name, words.append_output ? Access::append : Access::write, kStandardOutput);
  const std::string output_cause = standard.output == nullptr ? streams.open_failure_cause() : "";
  standard.error = streams.open_writer({}, Access::append, kStandardError);
  if (standard.error == nullptr) return StartFailure{1, false};
  // When both opens failed, only the input's failure is reported.
  if (standard.input == nullptr) {
    standard.error->put(kCannotOpenStdin.data(), kCannotOpenStdin.size());
    streams.failures().add(kOpenVerb, stream_name(words.input_name, kStandardInputName),
                           input_cause);
    return StartFailure{};
  }
  if (standard.output == nullptr) {
    standard.error->put(kCannotCreateStdout.data(), kCannotCreateStdout.size());
    streams.failures().add(kOpenVerb, stream_name(words.output_name, kStandardOutputName),
                           output_cause);
    return StartFailure{};
  }
  return std::nullopt;
}

}  // namespace text
