#include "host_settings.h"

#include <charconv>
#include <string_view>

#include "common_names.h"

namespace text {
namespace {

constexpr std::string_view kUnix = "--unix";
constexpr std::string_view kUtf8 = "--utf8";
constexpr std::string_view kCodePage = "--codepage";
constexpr std::string_view kInPlace = "--in-place";
constexpr std::string_view kBackup = "--backup";
constexpr std::string_view kKeepDate = "--keep-date";
constexpr std::string_view kForce = "--force";
constexpr std::string_view kFollowSymlinks = "--follow-symlinks";

// "--name=value" split at its first '='.
struct Word {
  std::string_view name;
  std::optional<std::string_view> value;
};
Word split(std::string_view word) {
  const std::size_t equals = word.find('=');
  if (equals == std::string_view::npos) return {word, std::nullopt};
  return {word.substr(0, equals), word.substr(equals + 1)};
}

bool is_option(std::string_view name) {
  for (std::string_view known : {kUnix, kUtf8, kCodePage, kInPlace, kBackup, kKeepDate, kForce,
                                 kFollowSymlinks, kHelpOption, kVersionOption}) {
    if (name == known) return true;
  }
  return false;
}

const CodePage* page_named(std::string_view value) {
  int number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size()) return nullptr;
  return find_code_page(number);
}

class Reader {
 public:
  Reader(std::span<const char* const> tail, std::string& problem)
      : tail_(tail), problem_(problem) {}

  std::optional<HostSettings> read() {
    while (at_ < tail_.size()) {
      if (tail_[at_] == kEndOfOptions) {
        ++at_;
        break;
      }
      const Word word = split(tail_[at_]);
      if (!is_option(word.name)) break;
      ++at_;
      if (!take(word)) return std::nullopt;
    }
    settings_.words = at_;
    if (!check()) return std::nullopt;
    return settings_;
  }

 private:
  bool fail(std::string problem) {
    problem_ = std::move(problem);
    return false;
  }

  bool no_value(const Word& word) {
    if (!word.value) return true;
    return fail(std::string(word.name) + " takes no value");
  }

  bool take(const Word& word) {
    if (word.name == kCodePage) return take_code_page(word);
    if (word.name == kBackup) {
      settings_.in_place.backup_suffix = std::string(word.value.value_or(kDefaultBackupSuffix));
      if (settings_.in_place.backup_suffix->empty()) return fail("--backup= needs a suffix");
      if (settings_.in_place.backup_suffix->find('/') != std::string::npos) {
        return fail("the suffix of --backup cannot hold a '/'");
      }
      return true;
    }
    if (!no_value(word)) return false;
    if (word.name == kUnix) settings_.unix_text = true;
    if (word.name == kUtf8) settings_.utf8 = true;
    if (word.name == kInPlace) settings_.in_place.enabled = true;
    if (word.name == kKeepDate) settings_.in_place.keep_date = true;
    if (word.name == kForce) settings_.in_place.force = true;
    if (word.name == kFollowSymlinks) settings_.in_place.follow_symlinks = true;
    if (word.name == kHelpOption) settings_.help = true;
    if (word.name == kVersionOption) settings_.version = true;
    return true;
  }

  bool take_code_page(const Word& word) {
    std::string_view value;
    if (word.value) {
      value = *word.value;
    } else if (at_ < tail_.size()) {
      value = tail_[at_++];
    } else {
      return fail("--codepage needs a page number (" + code_page_numbers() + ")");
    }
    settings_.code_page = page_named(value);
    if (settings_.code_page == nullptr) {
      return fail("unknown code page '" + shown_name(value) + "'; the pages are " +
                  code_page_numbers());
    }
    return true;
  }

  bool check() {
    if (settings_.utf8 && !settings_.unix_text) return fail("--utf8 needs --unix");
    const InPlaceSettings& in_place = settings_.in_place;
    if (!in_place.enabled) {
      if (in_place.backup_suffix) return fail("--backup needs --in-place");
      if (in_place.keep_date) return fail("--keep-date needs --in-place");
      if (in_place.force) return fail("--force needs --in-place");
      if (in_place.follow_symlinks) return fail("--follow-symlinks needs --in-place");
    }
    return true;
  }

  std::span<const char* const> tail_;
  std::string& problem_;
  std::size_t at_ = 0;
  HostSettings settings_;
};

}  // namespace

const CodePage& HostSettings::text_page() const {
  return code_page != nullptr ? *code_page : *find_code_page(kDefaultCodePage);
}

std::optional<HostSettings> read_host_settings(std::span<const char* const> tail,
                                               std::string& problem) {
  return Reader(tail, problem).read();
}

std::optional<std::string> refused_letters_word(std::string_view word) {
  if (!word.starts_with(kEndOfOptions)) return std::nullopt;
  const std::string shown = shown_name(word);
  if (word != kEndOfOptions && is_option(split(word).name)) {
    return "option '" + shown + "' after '--' or a redirection word: the host's options come first";
  }
  return "unknown option '" + shown + "'";
}

}  // namespace text
