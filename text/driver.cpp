#include "driver.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "ascii.h"
#include "common_names.h"
#include "console_reader.h"
#include "exit_status.h"
#include "file_lines.h"
#include "instruction_letters.h"
#include "message_format.h"
#include "same_file.h"
#include "usage_screen.h"

namespace text {
namespace {

constexpr std::string_view kNotEnoughMemory = "Not enough memory available.\n";
constexpr std::string_view kCannotOpenInput = "Cannot open %s for input.\n";
constexpr std::size_t kFileModeArguments = 3;
constexpr std::size_t kFilterModeArguments = 1;

void write_formatted(TextWriter& stream, std::string_view format,
                     std::initializer_list<std::string_view> arguments) {
  put_formatted([&](std::string_view piece) { stream.put(piece.data(), piece.size()); }, format,
                arguments);
}

// Copies at most size - 1 characters of word and a terminator into a reserved buffer.
std::string_view copy_cut(char* buffer, std::size_t size, std::string_view word) {
  const std::size_t length = std::min(word.size(), size - 1);
  std::memcpy(buffer, word.data(), length);
  buffer[length] = '\0';
  return {buffer, std::strlen(buffer)};
}

class Driver {
 public:
  Driver(Dos& dos, Streams& streams, const StandardStreams& standard, const Conversion& conversion)
      : dos_(dos), streams_(streams), standard_(standard), conversion_(conversion) {}

  int run(std::span<const std::string_view> arguments);

 private:
  int memory_failure() {
    standard_.output->put(kNotEnoughMemory.data(), kNotEnoughMemory.size());
    return kExitFailure;
  }
  int usage_failure() {
    print_usage(*standard_.error);
    return kExitFailure;
  }
  bool read_letters(std::string_view argument, Instructions& instructions);
  int run_file_mode(std::string_view input_word, std::string_view output_word, InstructionSet set);
  int run_filter_mode(InstructionSet set);
  void run_direct_console_path(char* line, InstructionSet set, std::unique_ptr<char[]> block);
  void run_standard_input_path(char* line, InstructionSet set);
  void write_standard_output_line(char* line, std::size_t text, InstructionSet set);

  std::size_t transform(char* text, std::size_t size, InstructionSet set, LineEnd line_end) {
    return transform_bytes(text, size, set, line_end, conversion_.cases);
  }
  // The text goes out as Unix text under --unix.
  void take_text_as_asked(TextWriter& output) {
    if (conversion_.unix_text) output.write_unix_text(conversion_.utf8);
  }

  Dos& dos_;
  Streams& streams_;
  const StandardStreams& standard_;
  const Conversion& conversion_;
};

bool Driver::read_letters(std::string_view argument, Instructions& instructions) {
  std::unique_ptr<char[]> copy = dos_.reserve(kInstructionTextSize);
  if (!copy) return false;
  const std::string_view word = copy_cut(copy.get(), kInstructionTextSize, argument);
  instructions = read_instruction_letters(word.substr(1));
  for (std::size_t i = 0; i < instructions.usage_screens; ++i) print_usage(*standard_.error);
  return true;
}

// Under --unix the conversion itself is an instruction: the letters may be left out (the names
// then come first), and an empty set is a plain conversion to Unix text.
int Driver::run(std::span<const std::string_view> arguments) {
  Instructions instructions;
  const bool has_letters = !arguments.empty() && arguments.front().starts_with('-');
  if (has_letters && !read_letters(arguments.front(), instructions)) return memory_failure();
  const std::size_t first_name = has_letters || !conversion_.unix_text ? 1 : 0;
  const std::size_t wanted =
      (instructions.filter ? kFilterModeArguments : kFileModeArguments) - 1 + first_name;
  if (arguments.size() != wanted) return usage_failure();
  if (instructions.set == 0 && !conversion_.unix_text) return usage_failure();
  if (instructions.filter) return run_filter_mode(instructions.set);
  return run_file_mode(arguments[first_name], arguments[first_name + 1], instructions.set);
}

int Driver::run_file_mode(std::string_view input_word, std::string_view output_word,
                          InstructionSet set) {
  // The names are copied whole: a cut name would open, or empty, a file the user did not name.
  std::unique_ptr<char[]> input_buffer = dos_.reserve(input_word.size() + 1);
  std::unique_ptr<char[]> output_buffer = dos_.reserve(output_word.size() + 1);
  if (!input_buffer || !output_buffer) return memory_failure();
  const std::string_view input_name =
      copy_cut(input_buffer.get(), input_word.size() + 1, input_word);
  const std::string_view output_name =
      copy_cut(output_buffer.get(), output_word.size() + 1, output_word);

  TextReader* input = streams_.open_reader(input_name);
  if (input == nullptr) {
    write_formatted(*standard_.output, kCannotOpenInput, {shown_name(input_name)});
    streams_.failures().add(kOpenVerb, input_name, streams_.open_failure_cause());
    return kExitFailure;
  }
  // Creating the output would empty the input before its first line is read, and appending to
  // it would grow it without end. Where standard output is that file, the refusal goes to
  // standard error instead, so that nothing is written there.
  if (is_one_file(dos_, *input, output_name)) {
    TextWriter& told =
        is_one_file(dos_, *input, *standard_.output) ? *standard_.error : *standard_.output;
    write_formatted(told, kCannotOpenOutput, {shown_name(output_name)});
    streams_.failures().add(kOpenVerb, output_name, std::string(kSameFileCause));
    return kExitFailure;
  }
  TextWriter* output = streams_.open_writer(output_name);
  if (output == nullptr) {
    write_formatted(*standard_.output, kCannotOpenOutput, {shown_name(output_name)});
    streams_.failures().add(kOpenVerb, output_name, streams_.open_failure_cause());
    return kExitFailure;
  }

  // The line buffer is reserved and held to the end as the run always has, so that a run without
  // memory for it ends here with its output empty; the lines themselves are altered where they
  // lie in the input's buffer.
  const std::unique_ptr<char[]> line = dos_.reserve(kLineBufferSize);
  if (!line) return memory_failure();
  take_text_as_asked(*output);
  transform_file_lines(*input, *output, set, Runs::where_plain, conversion_.cases,
                       conversion_.zero_ends_text ? ZeroByte::ends_text : ZeroByte::ordinary);
  if (!conversion_.unix_text) output->put_byte(kEndOfFileMark);
  return kExitSuccess;
}

// write a standard-output line: the text, then an LF.
void Driver::write_standard_output_line(char* line, std::size_t text, InstructionSet set) {
  const std::size_t length = transform(line, text, set, LineEnd::not_kept);
  standard_.output->put_line(line, length);
}

void Driver::run_direct_console_path(char* line, InstructionSet set,
                                     std::unique_ptr<char[]> block) {
  ConsoleReader reader(dos_, streams_.failures(), std::move(block));
  // Passes that alter or drop each byte on its own run over many whole lines at once, as file
  // mode's do; the bytes written are the same as line by line.
  const bool in_runs = passes_are_byte_local(set);
  std::size_t length = 0;
  for (;;) {
    bool lone_line_feeds = false;
    if (char* run = in_runs ? reader.next_plain_run(length, lone_line_feeds) : nullptr) {
      standard_.output->put_plain_run(run, transform(run, length, set, LineEnd::kept),
                                      lone_line_feeds);
      continue;
    }
    if (reader.read_console_line(line, length)) break;
    write_standard_output_line(line, length, set);
  }
  if (reader.ends_in_last_line()) {  // written as it ends, without a line end
    standard_.output->put(line, transform(line, length, set, LineEnd::not_kept));
  }
  if (!conversion_.unix_text) {
    write_mark_to_standard_output(dos_, streams_.failures(), *standard_.output);
  }
}

void Driver::run_standard_input_path(char* line, InstructionSet set) {
  while (const auto length = standard_.input->read_standard_input_line(line)) {
    write_standard_output_line(line, *length, set);
  }
}

// On both paths a zero byte is an ordinary character of its line: the lines are handed on by
// their length, so nothing after a zero is lost.
int Driver::run_filter_mode(InstructionSet set) {
  std::unique_ptr<char[]> line = dos_.reserve(kLineBufferSize);
  if (!line) return memory_failure();
  take_text_as_asked(*standard_.output);
  if (dos_.version() >= kFirstFilterVersion) {
    std::unique_ptr<char[]> block = dos_.reserve(kConsoleBlockSize);
    if (!block) return memory_failure();
    run_direct_console_path(line.get(), set, std::move(block));
  } else {
    run_standard_input_path(line.get(), set);
  }
  return kExitSuccess;
}

}  // namespace

// The standard streams are opened as the words name them, the command line run, and the streams
// closed.
int run_command_line(Dos& dos, const CommandWords& words, const Conversion& conversion) {
  Streams streams(dos);
  StandardStreams standard;
  int status = kExitSuccess;
  if (const auto failure = open_standard_streams(streams, words, standard)) {
    if (!failure->close_streams) return failure->status;
    status = failure->status;
  } else {
    Driver driver(dos, streams, standard, conversion);
    status = driver.run(std::span(words.words).subspan(1, words.count - 1));
  }
  const bool failed = streams.finish(standard.error);
  return failed ? kExitFailure : status;
}

}  // namespace text
