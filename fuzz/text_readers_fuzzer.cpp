// text's line readers on arbitrary bytes, read in blocks of any size and perhaps cut short by a
// failed read, against plain models of the readers: what every reader hands out, line by line,
// and that no reader stores past the 512-byte line buffer.
//
// Input: a reader (the bytes as a disk file read by file lines, left as they are or altered
// where they lie; as a file given to standard input; as keys typed at the console; as the DOS
// standard input read directly), the size of the system's reads, where a read fails, then the
// bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console_reader.h"
#include "fake_dos.h"
#include "fuzz_check.h"
#include "streams.h"
#include "text_model.h"

namespace {

using namespace text_model;

enum class Reader {
  kFileLines,
  kFileLinesInPlace,
  kStandardInputFile,
  kKeyboard,
  kConsole,
  kAuxiliary
};

// A line buffer of exactly 512 bytes on the heap, so that a store past it is caught.
std::unique_ptr<char[]> line_buffer() {
  return std::make_unique<char[]>(text::kLineBufferSize);
}

Lines read_stream(text::FakeDos& dos, Reader reader, FuzzedDataProvider& choices) {
  text::Streams streams(dos);
  const bool keyboard = reader == Reader::kKeyboard;
  const char* name = keyboard ? "" : reader == Reader::kAuxiliary ? "AUX" : "IN";
  text::TextReader* in = streams.open_reader(name);
  FUZZ_CHECK(in != nullptr);
  auto line = line_buffer();
  Lines lines;
  for (;;) {
    if (reader == Reader::kStandardInputFile || (keyboard && choices.ConsumeBool())) {
      const auto n = in->read_standard_input_line(line.get());
      if (!n) break;
      FUZZ_CHECK(*n <= kMax && line[*n] == '\0');
      lines.emplace_back(line.get(), *n);
    } else {
      std::size_t size = 0;
      char* text = in->read_file_line(size);
      if (text == nullptr) break;
      FUZZ_CHECK(size >= 1 && size <= kMax);
      lines.emplace_back(text, size);
      // The caller may alter the line where it lies; the lines after it stay whole.
      if (reader == Reader::kFileLinesInPlace && choices.ConsumeBool()) std::memset(text, 0, size);
    }
  }
  // Once at its end, a stream stays there.
  std::size_t size = 0;
  FUZZ_CHECK(in->read_file_line(size) == nullptr);
  return lines;
}

// The console's lines, one by one or, where choices ask, in runs of whole lines split here.
Lines read_console(text::FakeDos& dos, std::string& last, FuzzedDataProvider& choices) {
  text::FailureLog failures;
  text::ConsoleReader reader(dos, failures, std::make_unique<char[]>(text::kConsoleBlockSize));
  auto line = line_buffer();
  Lines lines;
  std::size_t length = 0;
  for (;;) {
    bool lone = false;
    if (const char* run = choices.ConsumeBool() ? reader.next_plain_run(length, lone) : nullptr) {
      const std::string text(run, length);
      FUZZ_CHECK(text.back() == kLf);
      std::size_t from = 0;
      for (std::size_t at; (at = text.find(kLf, from)) != std::string::npos; from = at + 1) {
        const bool crlf = at > from && text[at - 1] == kCr;
        FUZZ_CHECK(crlf || lone);
        const std::string piece = text.substr(from, at - from - (crlf ? 1 : 0));
        FUZZ_CHECK(piece.size() < kMax && piece.find(kCr) == std::string::npos &&
                   piece.find(kMark) == std::string::npos);
        lines.push_back(piece);
      }
      continue;
    }
    if (reader.read_console_line(line.get(), length)) break;
    FUZZ_CHECK(length <= kMax && line[length] == '\0');
    lines.emplace_back(line.get(), length);
  }
  FUZZ_CHECK(length <= kMax && line[length] == '\0');
  last = reader.ends_in_last_line() ? std::string(line.get(), length) : std::string();
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto reader = static_cast<Reader>(input.ConsumeIntegralInRange(0, 5));
  const std::size_t max_read = input.ConsumeIntegralInRange<std::size_t>(1, 1100);
  const bool fails = input.ConsumeBool();
  const std::size_t fail_after = input.ConsumeIntegralInRange<std::size_t>(0, 2000);
  const std::size_t choice_bytes = input.ConsumeIntegralInRange<std::size_t>(0, 64);
  const std::vector<std::uint8_t> choice_data = input.ConsumeBytes<std::uint8_t>(choice_bytes);
  FuzzedDataProvider choices(choice_data.data(), choice_data.size());
  std::string bytes = input.ConsumeRemainingBytesAsString();

  text::FakeDos dos;
  dos.max_read = max_read;
  const bool from_standard_input = reader == Reader::kKeyboard || reader == Reader::kConsole;
  const char* name = from_standard_input            ? text::FakeDos::kInputName
                     : reader == Reader::kAuxiliary ? "AUX"
                                                    : "in";
  if (fails) dos.read_fault = text::FakeDos::Fault{name, fail_after, EIO};
  if (reader == Reader::kAuxiliary) {
    dos.auxiliary_input = bytes;
  } else if (from_standard_input) {
    dos.standard_input = bytes;
  } else {
    dos.files["in"] = bytes;
  }
  // What reaches the reader: the bytes up to the failed read.
  const std::string delivered = fails ? bytes.substr(0, fail_after) : bytes;

  switch (reader) {
    case Reader::kFileLines:
    case Reader::kFileLinesInPlace:
      FUZZ_CHECK(read_stream(dos, reader, choices) == file_lines(translated_file(delivered)));
      break;
    case Reader::kStandardInputFile:
      FUZZ_CHECK(read_stream(dos, reader, choices) ==
                 without_line_feeds(file_lines(translated_file(delivered))));
      break;
    case Reader::kKeyboard: {
      std::string echo;
      const Lines expected = file_lines(typed_keys(delivered, echo));
      const Lines got = read_stream(dos, reader, choices);
      // Lines read by read_standard_input_line lose their LF; compare without them.
      FUZZ_CHECK(without_line_feeds(got) == without_line_feeds(expected));
      FUZZ_CHECK(dos.echoed == echo);
      break;
    }
    case Reader::kAuxiliary: {
      // Like the keyboard, without the echo; every CR that ends a line sends an LF.
      std::string echo;
      const Lines expected = file_lines(typed_keys(delivered, echo));
      FUZZ_CHECK(read_stream(dos, reader, choices) == expected);
      const std::string before_mark = delivered.substr(0, delivered.find(kMark));
      FUZZ_CHECK(dos.auxiliary_output ==
                 std::string(std::count(before_mark.begin(), before_mark.end(), kCr), kLf));
      FUZZ_CHECK(dos.echoed.empty());
      break;
    }
    case Reader::kConsole: {
      std::string last;
      std::string expected_last;
      FUZZ_CHECK(read_console(dos, last, choices) == console_lines(delivered, expected_last));
      FUZZ_CHECK(last == expected_last);
      break;
    }
  }
  return 0;
}
