// text's whole run (the start of the run, the driver, the streams) on the in-memory system, with
// an arbitrary command line, input, DOS version and failing read, write or reservation.
//
// Most inputs build a command line of the program's own shape, a dash and letters, then the
// input and output names or nothing (filter mode): the output must then be exactly what the
// models of the readers, the passes and the writers give, cut where a write failed. Some convert
// a file in place (with a host call that fails now and then), which must then hold what file
// mode writes, or its old bytes. The other inputs give arbitrary words: the run must answer as
// the host's rules say (status 2 for an option used wrongly or unknown), else end with status 0
// or 1.
#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver.h"
#include "exit_status.h"
#include "fake_dos.h"
#include "fuzz_check.h"
#include "program.h"
#include "text_model.h"

namespace {

using namespace text_model;

constexpr char kUsageBegins[] = "TEXT, version 2.0";

struct Letters {
  InstructionSet set = 0;
  bool filter = false;
};

// The letters the driver reads: the second to the fourteenth character of the argument (all of
// them in place, where the DOS limit does not hold).
Letters letters_of(const std::string& argument, bool whole = false) {
  Letters letters;
  const std::string read = whole ? argument : argument.substr(0, text::kInstructionTextSize - 1);
  for (std::size_t i = 1; i < read.size(); ++i) {
    switch (read[i] | 0x20) {
      case 'f':
        letters.filter = true;
        break;
      case 'd':
        letters.set |= text::DELETE_ALL;
        break;
      case 'l':
        letters.set |= text::DELETE_LEADING;
        break;
      case 't':
        letters.set |= text::DELETE_TRAILING;
        break;
      case 'r':
        letters.set |= text::REDUCE_BLANKS;
        break;
      case 'u':
        letters.set |= text::TO_UPPER;
        break;
      case 's':
        letters.set |= text::TO_LOWER;
        break;
      case 'q':
        letters.set |= text::KEEP_QUOTED;
        break;
      default:
        break;
    }
  }
  return letters;
}

std::string joined(const Lines& lines, InstructionSet set, LineEnd line_end, bool add_lf,
                   const text::CodePage* page, bool zero_ends_text = false) {
  std::string out;
  for (const std::string& line : lines) {
    out += transform(zero_ends_text ? up_to_zero(line) : line, set, line_end, page);
    if (add_lf) out += kLf;
  }
  return out;
}

// Runs the program on `words`; when they are one of the host's own options, checks its answer
// and returns nothing, as the DOS command line was then never read.
std::optional<int> run(text::FakeDos& dos, const std::vector<std::string>& words) {
  std::vector<const char*> tail;
  for (const std::string& word : words) tail.push_back(word.c_str());
  const int status = text::run_text(dos, tail);
  if (const std::optional<HostAnswer> answer = host_answer(words)) {
    const bool cut = dos.write_fault && dos.write_fault->name == text::FakeDos::kOutputName &&
                     dos.write_fault->after < answer->standard_output.size();
    if (cut) {
      FUZZ_CHECK(status == text::kExitFailure);
      FUZZ_CHECK(answer->standard_output.starts_with(dos.standard_output));
      FUZZ_CHECK(!dos.standard_error.empty());
    } else {
      FUZZ_CHECK(status == answer->status);
      FUZZ_CHECK(dos.standard_output == answer->standard_output);
      FUZZ_CHECK(dos.standard_error.empty() != answer->error_line);
      if (answer->error_line)
        FUZZ_CHECK(dos.standard_error.find('\n') + 1 == dos.standard_error.size());
    }
    return std::nullopt;
  }
  if (host_options(words).in_place) {  // files in place: in_place_shaped checks them
    FUZZ_CHECK(status == text::kExitSuccess || status == text::kExitFailure ||
               status == text::kExitUsage);
    return std::nullopt;
  }
  FUZZ_CHECK(status == text::kExitSuccess || status == text::kExitFailure);
  return status;
}

void arbitrary_words(FuzzedDataProvider& input) {
  text::FakeDos dos;
  dos.dos_version = input.ConsumeIntegralInRange(0, 5);
  for (bool& terminal : dos.terminal) terminal = input.ConsumeBool();
  dos.max_read = input.ConsumeIntegralInRange<std::size_t>(1, 1100);
  std::vector<std::string> words(input.ConsumeIntegralInRange(0, 8));
  for (std::string& word : words) word = up_to_zero(input.ConsumeRandomLengthString(24));
  dos.files["IN"] = input.ConsumeRandomLengthString(4096);
  dos.files["OUT"] = "old";
  dos.standard_input = input.ConsumeRemainingBytesAsString();
  run(dos, words);
}

void program_shaped(FuzzedDataProvider& input) {
  text::FakeDos dos;
  dos.dos_version = input.ConsumeIntegralInRange(0, 5);
  for (bool& terminal : dos.terminal) terminal = input.ConsumeBool();
  dos.max_read = input.ConsumeIntegralInRange<std::size_t>(1, 1100);
  const bool file_mode = input.ConsumeBool();
  const bool read_fails = input.ConsumeBool();
  const bool write_fails = input.ConsumeBool();
  const std::size_t fail_after = input.ConsumeIntegralInRange<std::size_t>(0, 3000);
  // Host options before the letters, now and then: Unix text, UTF-8, a code page.
  std::vector<std::string> words;
  const unsigned host = input.ConsumeIntegralInRange(0, 15);
  if (host & 1) words.push_back("--unix");
  if ((host & 3) == 3) words.push_back("--utf8");
  if (host & 4) words.push_back("--codepage");
  if (host & 4) words.push_back((host & 8) ? "850" : "437");
  const std::size_t host_words = words.size();
  const std::string argument = "-" + up_to_zero(input.ConsumeRandomLengthString(16));
  const std::string bytes = input.ConsumeRemainingBytesAsString();
  const Letters letters = letters_of(argument);

  words.push_back(argument);
  const HostOptions options = host_options(words);
  if (options.taken != host_words) {  // the argument is a host option itself: words of any kind
    dos.standard_input = bytes;
    run(dos, words);
    return;
  }
  const text::CodePage* utf8 =
      options.utf8 ? (options.page ? options.page : text::find_code_page(437)) : nullptr;
  if (file_mode) {
    words.push_back("in");
    words.push_back("out");
    dos.files["IN"] = bytes;
  } else {
    dos.standard_input = bytes;
  }
  const std::string input_name = file_mode ? "IN" : text::FakeDos::kInputName;
  const std::string output_name = file_mode ? "out" : text::FakeDos::kOutputName;
  if (read_fails) dos.read_fault = text::FakeDos::Fault{input_name, fail_after, EIO};
  if (write_fails) dos.write_fault = text::FakeDos::Fault{output_name, fail_after, ENOSPC};
  const std::string delivered = read_fails ? bytes.substr(0, fail_after) : bytes;

  const std::optional<int> ran = run(dos, words);
  if (!ran) return;
  const int status = *ran;
  if ((letters.set == 0 && !options.unix_text) || letters.filter == file_mode) {
    FUZZ_CHECK(status == text::kExitFailure);
    FUZZ_CHECK(dos.standard_error.starts_with(kUsageBegins));
    FUZZ_CHECK(dos.standard_output.empty() && !dos.file("out"));
    return;
  }

  std::string expected;
  std::string output;
  if (file_mode) {
    const bool plain_dos = !options.unix_text && options.page == nullptr;
    const std::string text = joined(file_lines(translated_file(delivered)), letters.set,
                                    LineEnd::kept, false, options.page, plain_dos);
    expected = options.unix_text ? written_as_unix(text, utf8) : written_to_disk(text) + kMark;
    output = dos.file("out").value_or("");
  } else {
    std::string echo;
    std::string last;  // the direct path's last line, written without a line end
    const bool direct = dos.dos_version >= text::kFirstFilterVersion;
    const Lines lines = direct ? console_lines(delivered, last)
                               : without_line_feeds(file_lines(typed_keys(delivered, echo)));
    const std::string text = joined(lines, letters.set, LineEnd::not_kept, true, options.page) +
                             transform(last, letters.set, LineEnd::not_kept, options.page);
    expected = options.unix_text ? written_as_unix(text, utf8) : written_to_device(text);
    if (direct && !options.unix_text) expected += kMark;
    output = dos.standard_output;
  }
  const bool cut = write_fails && fail_after < expected.size();
  FUZZ_CHECK(output == (cut ? expected.substr(0, fail_after) : expected));
  if (cut) FUZZ_CHECK(status == text::kExitFailure);
  if (!read_fails && !write_fails) FUZZ_CHECK(status == text::kExitSuccess);
}

// In place, one file (or a link to one, or a file with two links): it becomes what file mode
// writes from it, or, when it is a link without --follow-symlinks, has two links or looks binary
// without --force, stays as it is with a line saying why; a fault at any host call of the run
// leaves the old file or the whole new one, and never a temporary file or an open handle.
void in_place_shaped(FuzzedDataProvider& input) {
  text::FakeDos dos;
  dos.max_read = input.ConsumeIntegralInRange<std::size_t>(1, 1100);
  std::vector<std::string> words = {"--in-place"};
  const unsigned host = input.ConsumeIntegralInRange(0, 255);
  if (host & 1) words.push_back("--unix");
  if ((host & 3) == 3) words.push_back("--utf8");
  if (host & 4) words.push_back((host & 8) ? "--codepage=850" : "--codepage=437");
  const bool force = host & 16;
  if (force) words.push_back("--force");
  const bool backup = host & 32;
  if (backup) words.push_back("--backup");
  if (host & 64) words.push_back("--keep-date");
  const bool follow = host & 128;
  if (follow) words.push_back("--follow-symlinks");
  enum Kind { plain, symlink, hard_linked };
  const auto kind = static_cast<Kind>(input.ConsumeIntegralInRange(0, 2));
  const int failing_call = input.ConsumeBool() ? input.ConsumeIntegralInRange(0, 40) : -1;
  const std::size_t host_words = words.size();
  const std::string argument = "-" + up_to_zero(input.ConsumeRandomLengthString(16));
  const std::string bytes = input.ConsumeRemainingBytesAsString();
  words.push_back(argument);
  words.push_back("a.txt");
  // The file converted: a.txt itself, or the file the link a.txt names in another directory.
  const std::string file = kind == symlink ? "d/t.txt" : "a.txt";
  dos.files[file] = bytes;
  if (kind == symlink) {
    dos.directories.insert("d");
    dos.entries["a.txt"] = {text::FileKind::symlink, 1, 0777, 0, 0, 0, file};
  }
  if (kind == hard_linked) dos.entries["a.txt"].links = 2;
  dos.failing_in_place_call = failing_call;

  std::vector<const char*> tail;
  for (const std::string& word : words) tail.push_back(word.c_str());
  const int status = text::run_text(dos, tail);
  FUZZ_CHECK(dos.temporary_files().empty());
  FUZZ_CHECK(dos.open_handles == 0);
  const std::string& now = dos.files[file];
  if (kind == symlink) FUZZ_CHECK(dos.entries["a.txt"].kind == text::FileKind::symlink);
  const HostOptions options = host_options(words);
  const Letters letters = letters_of(argument, true);
  if (options.taken != host_words || options.bad) {  // the argument is a host option itself
    FUZZ_CHECK(status == text::kExitSuccess || status == text::kExitFailure ||
               status == text::kExitUsage);
    return;
  }
  if (letters.filter || (letters.set == 0 && !options.unix_text)) {
    FUZZ_CHECK(status == text::kExitUsage);
    FUZZ_CHECK(now == bytes);
    return;
  }
  const text::CodePage* utf8 =
      options.utf8 ? (options.page ? options.page : text::find_code_page(437)) : nullptr;
  const std::string text =
      joined(file_lines(translated_file(bytes)), letters.set, LineEnd::kept, false, options.page);
  const std::string converted =
      options.unix_text ? written_as_unix(text, utf8) : written_to_disk(text) + kMark;
  const auto skipped = [&](const char* line) {
    FUZZ_CHECK(status == text::kExitFailure);
    FUZZ_CHECK(now == bytes);
    FUZZ_CHECK(failing_call >= 0 || dos.standard_error.starts_with(line));
  };
  if (kind == symlink && !follow) return skipped("text: a.txt: skipped: a symbolic link");
  if (kind == hard_linked && !force) return skipped("text: a.txt: skipped: it has more than one");
  if (!force && looks_binary(bytes)) {
    FUZZ_CHECK(status == text::kExitFailure);
    FUZZ_CHECK(now == bytes);
    FUZZ_CHECK(failing_call >= 0 ||
               dos.standard_error.starts_with("text: a.txt: skipped: it looks binary"));
    return;
  }
  FUZZ_CHECK(now == bytes || now == converted);
  if (now != converted) FUZZ_CHECK(status == text::kExitFailure);
  if (failing_call < 0) {
    FUZZ_CHECK(status == text::kExitSuccess && now == converted);
    FUZZ_CHECK(dos.standard_error.empty());
  } else {
    FUZZ_CHECK(status == text::kExitSuccess || !dos.standard_error.empty());
  }
  if (backup && now == converted && bytes != converted) FUZZ_CHECK(dos.files[file + "~"] == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const int shape = input.ConsumeIntegralInRange(0, 7);
  if (shape == 0) {
    arbitrary_words(input);
  } else if (shape == 1) {
    in_place_shaped(input);
  } else {
    program_shaped(input);
  }
  return 0;
}
