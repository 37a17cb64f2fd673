// The entry points of the WebAssembly: the page's worker and dostools.mjs hand over the files
// the user gave and the words of a command line, and read back the outputs and what the program
// printed. Each run is the programs' own: `mergeloom --batch` or `--info` through the in-memory
// directory, `text --in-place` through the in-memory system.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "batch.h"
#include "batch_failure.h"
#include "code_page.h"
#include "exit_status.h"
#include "info.h"
#include "input_source.h"
#include "memory_dos.h"
#include "memory_storage.h"
#include "options.h"
#include "program.h"

// clang-format off
EM_JS(double, dostools_js_read, (int source, double offset, double count, char* into), {
  return Module.readInput(source, offset, count, into);
});
EM_JS(void, dostools_js_progress, (const char* name, int length, double done, double total), {
  if (Module.onProgress) Module.onProgress(UTF8ToString(name, length), done, total);
});
// clang-format on

namespace dostools_web {

std::size_t read_input(const InputSource& input, std::uint64_t offset, void* into,
                       std::size_t count) {
  const double got = dostools_js_read(input.id, static_cast<double>(offset),
                                      static_cast<double>(count), static_cast<char*>(into));
  return got < 0 ? 0 : static_cast<std::size_t>(got);
}

namespace {

constexpr char kTooLarge[] =
    "too large for the memory of this page (" DOSTOOLS_WEB_MEMORY_GIB
    " GiB at most); nothing is written (the mergeloom program converts it)";

// A stream of the program's, kept as text and also in the transcript of both streams in the
// order written, as a terminal shows them; `after_line` may add a line after each line.
class Kept final : public std::streambuf {
 public:
  Kept(std::string& own, std::string& transcript) : own_(own), transcript_(transcript) {}
  std::function<std::string()> after_line;

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    xsputn(&byte, 1);
    return c;
  }
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    const std::string_view text(bytes, static_cast<std::size_t>(count));
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
      keep(text.substr(start, end - start));
      if (text[end - 1] == '\n' && after_line) keep(after_line());
      start = end;
    }
    return count;
  }

 private:
  void keep(std::string_view text) {
    own_.append(text);
    transcript_.append(text);
  }
  std::string& own_;
  std::string& transcript_;
};

// One run: the files given to it, and what it left.
struct Run {
  std::vector<std::pair<std::string, InputSource>> inputs;
  std::unique_ptr<MemoryStorage> storage;
  std::unique_ptr<MemoryDos> dos;
  std::string standard_output;
  std::string standard_error;
  std::string transcript;
  struct Output {
    std::string name;
    const std::string* bytes;
  };
  std::vector<Output> outputs;
  std::string text;  // what a call that returns text returned last
};

Run& run() {
  static Run the_run;
  return the_run;
}

void report_progress(const std::string& name, std::uint64_t done, std::uint64_t total) {
  dostools_js_progress(name.data(), static_cast<int>(name.size()), static_cast<double>(done),
                       static_cast<double>(total));
}

std::vector<std::string> words_of(const char* words, int length) {
  std::vector<std::string> split;
  const std::string_view all(words, static_cast<std::size_t>(length));
  std::size_t start = 0;
  while (start < all.size()) {
    const std::size_t end = all.find('\0', start);
    split.emplace_back(all.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return split;
}

// The program's line for an output that the page could not hold names a disk's error: a line
// after it says what happened.
std::string too_large_lines(const MemoryStorage& storage, std::size_t& told) {
  std::string lines;
  for (; told < storage.too_large().size(); ++told) {
    lines +=
        "mergeloom: " + mergeloom::shown_path(storage.too_large()[told]) + ": " + kTooLarge + "\n";
  }
  return lines;
}

int run_mergeloom(const std::vector<std::string>& words, std::ostream& out, std::ostream& err,
                  Kept& err_buffer) {
  Run& the_run = run();
  the_run.storage = std::make_unique<MemoryStorage>();
  for (const auto& [name, source] : the_run.inputs) the_run.storage->add_input(name, source);
  the_run.storage->on_read(report_progress);
  std::size_t told = 0;
  err_buffer.after_line = [&the_run, &told] { return too_large_lines(*the_run.storage, told); };
  const std::vector<std::string_view> arguments(words.begin(), words.end());
  const mergeloom::Options options = mergeloom::parse_options(arguments);
  switch (options.action) {
    case mergeloom::Options::Action::kHelp:
      out << mergeloom::help_text();
      return mergeloom::kExitCompleted;
    case mergeloom::Options::Action::kVersion:
      out << mergeloom::version_text();
      return mergeloom::kExitCompleted;
    case mergeloom::Options::Action::kError:
      err << "mergeloom: " << mergeloom::shown_path(options.error) << "\n";
      return mergeloom::kExitUsage;
    case mergeloom::Options::Action::kRun:
      err << "mergeloom: the dialog needs a terminal: give --batch or --info\n";
      return mergeloom::kExitUsage;
    case mergeloom::Options::Action::kInfo:
      return mergeloom::run_info(*the_run.storage, options.info, *options.code_page, out, err);
    case mergeloom::Options::Action::kBatch:
      break;
  }
  const int status =
      mergeloom::run_batch(*the_run.storage, *the_run.storage, options.batch, out, err);
  for (const MemoryStorage::Output& output : the_run.storage->written()) {
    the_run.outputs.push_back({output.name, output.bytes});
  }
  return status;
}

int run_text(const std::vector<std::string>& words) {
  Run& the_run = run();
  the_run.dos = std::make_unique<MemoryDos>();
  for (const auto& [name, source] : the_run.inputs) the_run.dos->add_input(name, source);
  the_run.dos->on_read(report_progress);
  std::vector<const char*> tail;
  for (const std::string& word : words) tail.push_back(word.c_str());
  const int status = text::run_text(*the_run.dos, tail);
  the_run.standard_output = the_run.dos->standard_output();
  the_run.standard_error = the_run.dos->standard_error();
  the_run.transcript = the_run.dos->transcript();
  for (const MemoryDos::Output& output : the_run.dos->committed()) {
    the_run.outputs.push_back({output.name, output.bytes});
  }
  return status;
}

// The previous run's files and results let go of.
void clear_results() {
  Run& the_run = run();
  the_run.outputs.clear();
  the_run.storage.reset();
  the_run.dos.reset();
  the_run.standard_output.clear();
  the_run.standard_error.clear();
  the_run.transcript.clear();
}

const Run::Output* output_at(int index) {
  const auto& outputs = run().outputs;
  if (index < 0 || static_cast<std::size_t>(index) >= outputs.size()) return nullptr;
  return &outputs[static_cast<std::size_t>(index)];
}

}  // namespace
}  // namespace dostools_web

using dostools_web::run;

extern "C" {

// A new run: no files, no results.
EMSCRIPTEN_KEEPALIVE void dostools_reset() {
  dostools_web::clear_results();
  run().inputs.clear();
}

// A file of the next run: its name (UTF-8) and its bytes, which the JavaScript side reads out
// when asked (readInput(source, offset, count, into)).
EMSCRIPTEN_KEEPALIVE void dostools_add_input(const char* name, int length, int source,
                                             double size) {
  run().inputs.push_back({std::string(name, static_cast<std::size_t>(length)),
                          {source, static_cast<std::uint64_t>(size)}});
}

// Runs a program over the files given: `program` 0 is mergeloom, 1 is text; `words` are the
// words after the program's name, each ended by a zero byte. Returns the exit status.
EMSCRIPTEN_KEEPALIVE int dostools_run(int program, const char* words, int length) {
  dostools_web::clear_results();
  dostools_web::Run& the_run = run();
  const std::vector<std::string> split = dostools_web::words_of(words, length);
  try {
    if (program == 1) return dostools_web::run_text(split);
    dostools_web::Kept out_buffer(the_run.standard_output, the_run.transcript);
    dostools_web::Kept err_buffer(the_run.standard_error, the_run.transcript);
    std::ostream out(&out_buffer);
    std::ostream err(&err_buffer);
    return dostools_web::run_mergeloom(split, out, err, err_buffer);
  } catch (const std::bad_alloc&) {
    the_run.outputs.clear();
    const std::string line =
        program == 1 ? "Not enough memory available.\n" : "mergeloom: out of memory\n";
    the_run.standard_error += line;
    the_run.transcript += line;
  } catch (const std::exception& failure) {
    the_run.outputs.clear();
    const std::string line =
        std::string(program == 1 ? "text: " : "mergeloom: ") + failure.what() + "\n";
    the_run.standard_error += line;
    the_run.transcript += line;
  }
  return 1;
}

// What the last run printed: 0 standard output, 1 standard error, 2 both in the order written.
EMSCRIPTEN_KEEPALIVE const char* dostools_printed(int which) {
  const dostools_web::Run& the_run = run();
  return (which == 0   ? the_run.standard_output
          : which == 1 ? the_run.standard_error
                       : the_run.transcript)
      .c_str();
}
EMSCRIPTEN_KEEPALIVE double dostools_printed_size(int which) {
  const dostools_web::Run& the_run = run();
  return static_cast<double>((which == 0   ? the_run.standard_output
                              : which == 1 ? the_run.standard_error
                                           : the_run.transcript)
                                 .size());
}

// The files the last run wrote (mergeloom) or converted (text), by name.
EMSCRIPTEN_KEEPALIVE int dostools_output_count() {
  return static_cast<int>(run().outputs.size());
}
EMSCRIPTEN_KEEPALIVE const char* dostools_output_name(int index) {
  const auto* output = dostools_web::output_at(index);
  return output == nullptr ? "" : output->name.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* dostools_output_bytes(int index) {
  const auto* output = dostools_web::output_at(index);
  return output == nullptr ? "" : output->bytes->data();
}
EMSCRIPTEN_KEEPALIVE double dostools_output_size(int index) {
  const auto* output = dostools_web::output_at(index);
  return output == nullptr ? 0 : static_cast<double>(output->bytes->size());
}

// The numbers of the code pages, "437, 737, ...".
EMSCRIPTEN_KEEPALIVE const char* dostools_code_pages() {
  run().text = mergeloom::code_page_numbers();
  return run().text.c_str();
}

// The text of every byte of a code page, for the page's table of a database's first rows: 256
// entries, each its length (one byte) and its UTF-8; empty for a page there is none of.
EMSCRIPTEN_KEEPALIVE const char* dostools_code_page_text(int number) {
  std::string& text = run().text;
  text.clear();
  if (const mergeloom::CodePage* page = mergeloom::find_code_page(number)) {
    for (int byte = 0; byte < mergeloom::CodePage::kBytes; ++byte) {
      const std::string_view utf8 = page->text(static_cast<unsigned char>(byte));
      text += static_cast<char>(utf8.size());
      text += utf8;
    }
  }
  return text.c_str();
}
EMSCRIPTEN_KEEPALIVE double dostools_text_size() {
  return static_cast<double>(run().text.size());
}

}  // extern "C"
