#include "program.h"

#include <optional>
#include <string>

#include "driver.h"
#include "host_options.h"
#include "host_settings.h"
#include "in_place.h"
#include "startup.h"

namespace text {

namespace {

// The DOS command line, with what the host options change in its conversion.
int run_dos_command_line(Dos& dos, std::span<const char* const> tail,
                         const HostSettings& settings) {
  const bool host_conversion = settings.unix_text || settings.code_page != nullptr;
  const Conversion conversion{
      settings.code_page != nullptr ? &settings.code_page->cases() : nullptr, settings.unix_text,
      settings.utf8 ? &settings.text_page() : nullptr, !host_conversion};

  const CommandWords words = split_command_words(tail);
  // The letters' place after the redirection words.
  if (words.count > 1) {
    if (const auto refused = refused_letters_word(words.words[1])) {
      return report_usage_error(dos, *refused);
    }
  }
  return run_command_line(dos, words, conversion);
}

}  // namespace

// The host options come first; a word the host does not know where they are read is refused
// before anything is opened, so that no letters are read out of it.
int run_text(Dos& dos, std::span<const char* const> tail) {
  std::string problem;
  const std::optional<HostSettings> settings = read_host_settings(tail, problem);
  if (!settings) return report_usage_error(dos, problem);
  const std::span<const char* const> words = tail.subspan(settings->words);
  if (!words.empty()) {
    if (const auto refused = refused_letters_word(words.front())) {
      return report_usage_error(dos, *refused);
    }
  }
  if (const auto status = run_host_option(dos, *settings, words)) return *status;
  if (settings->in_place.enabled) return run_in_place(dos, *settings, words);
  return run_dos_command_line(dos, words, *settings);
}

}  // namespace text
