/*
 * Turns the words at the start of the tail into HostSettings, driven by one table whose rows hold
 * an option's name, value rule, modes, needed option and the function that stores it. Reader looks
 * each word up, lets the row store its value and marks the row as given. Needs and modes are
 * checked only after the last option is read, so options may come in any order. The same table
 * later tells an unknown double-dash word from a known option that came too late.
 */
#include "host_settings.h"

#include <charconv>
#include <iterator>
#include <string_view>

#include "common_names.h"

namespace text {
namespace {

constexpr std::string_view kUnix = "--unix";
constexpr std::string_view kInPlace = "--in-place";

using Value = HostOptionRow::Value;
using Problem = std::optional<std::string>;

// The number must fill the whole value: "85O" parses as 85 but stops at the letter, so it names no
// page. An empty value or one too large for an int gives null as well.
const CodePage* page_named(std::string_view value) {
  int number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size()) return nullptr;
  return find_code_page(number);
}

// The value is missing only when --codepage is the last word of the tail, since Reader::take()
// otherwise hands over the word after it.
Problem take_code_page(HostSettings& settings, std::optional<std::string_view> value) {
  if (!value) return "--codepage needs a page number (" + code_page_numbers() + ")";
  settings.code_page = page_named(*value);
  if (settings.code_page == nullptr) {
    return "unknown code page '" + shown_name(*value) + "'; the pages are " + code_page_numbers();
  }
  return std::nullopt;
}

Problem take_backup(HostSettings& settings, std::optional<std::string_view> value) {
  std::optional<std::string>& suffix = settings.in_place.backup_suffix;
  // A bare "--backup" has no value and gets "~", while "--backup=" has an empty one and is refused
  // below. An empty suffix would give the backup the file's own name.
  suffix = std::string(value.value_or(kDefaultBackupSuffix));
  if (suffix->empty()) return "--backup= needs a suffix";
  // The backup is linked in the file's own directory under its name plus the suffix, so a '/'
  // would make that more than a plain name.
  if (suffix->find('/') != std::string::npos) return "the suffix of --backup cannot hold a '/'";
  return std::nullopt;
}

// The position of a row is also its index in Reader::given_. A name in the needs column must be
// that of a row here, because check() dereferences what find_option() returns for it. Rows limited
// to kInPlaceMode leave that column empty: their mode alone makes check() ask for --in-place.
constexpr HostOptionRow kHostOptionRows[] = {
    {kUnix, "", Value::kNone, "", kEveryHostMode, 0, "",
     "write Unix text: LF line ends, no end-of-file mark; it counts as an instruction, so 'text "
     "--unix IN OUT' needs no letters",
     [](HostSettings& s, std::optional<std::string_view>) -> Problem {
       s.unix_text = true;
       return std::nullopt;
     }},
    {"--utf8", "", Value::kNone, "", kEveryHostMode, 0, kUnix,
     "with --unix: write the bytes above 127 as UTF-8",
     [](HostSettings& s, std::optional<std::string_view>) -> Problem {
       s.utf8 = true;
       return std::nullopt;
     }},
    {"--codepage", "", Value::kRequired, "N", kEveryHostMode, 0, "",
     "the text's code page (default 437): u and s change the case of its accented letters too, "
     "--utf8 decodes by it",
     take_code_page},
    {kInPlace, "", Value::kNone, "", kInPlaceMode, kInPlaceMode, "",
     "text --in-place [OPTIONS] -LETTERS FILE...: convert each FILE into a temporary file beside "
     "it and put it in its place (locked while written, synced, mode, owner and group kept)",
     [](HostSettings& s, std::optional<std::string_view>) -> Problem {
       s.in_place.enabled = true;
       return std::nullopt;
     }},
    {"--backup", "", Value::kOptional, "SUF", kInPlaceMode, 0, "",
     "with --in-place: keep the old file as FILE plus SUF (~)", take_backup},
    {"--keep-date", "", Value::kNone, "", kInPlaceMode, 0, "",
     "with --in-place: keep the file's modification time",
     [](HostSettings& s, std::optional<std::string_view>) -> Problem {
       s.in_place.keep_date = true;
       return std::nullopt;
     }},
    {"--force", "", Value::kNone, "", kInPlaceMode, 0, "",
     "with --in-place: convert files with more than one hard link and files that look binary",
     [](HostSettings& s, std::optional<std::string_view>) -> Problem {
       s.in_place.force = true;
       return std::nullopt;
     }},
    {"--follow-symlinks", "", Value::kNone, "", kInPlaceMode, 0, "",
     "with --in-place: convert the file a symbolic link names",
     [](HostSettings& s, std::optional<std::string_view>) -> Problem {
       s.in_place.follow_symlinks = true;
       return std::nullopt;
     }},
    {kHelpOption, kShortHelpOption, Value::kNone, "", kEveryHostMode, 0, "",
     "show this text and exit (-h alone)",
     [](HostSettings& s, std::optional<std::string_view>) -> Problem {
       s.help = true;
       return std::nullopt;
     }},
    {kVersionOption, "", Value::kNone, "", kEveryHostMode, 0, "", "show the version and exit",
     [](HostSettings& s, std::optional<std::string_view>) -> Problem {
       s.version = true;
       return std::nullopt;
     }},
};

// "--name=value" split at its first '='.
struct Word {
  std::string_view name;
  // Nothing when the word has no '=', but an empty view when it ends in one; take_backup() relies
  // on the difference.
  std::optional<std::string_view> value;
};
Word split(std::string_view word) {
  const std::size_t equals = word.find('=');
  if (equals == std::string_view::npos) return {word, std::nullopt};
  return {word.substr(0, equals), word.substr(equals + 1)};
}

// Only the full name matches. The short name is not looked at, so "-h" ends the options here like
// any other word that is none.
const HostOptionRow* find_option(std::string_view name) {
  for (const HostOptionRow& row : kHostOptionRows) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// Reads one tail once: at_, given_ and settings_ build up during read() and are not reset.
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
      const HostOptionRow* row = find_option(word.name);
      // An unknown word is no error at this point, even with a leading "--". It stays in the tail,
      // where refused_letters_word() can give the reason.
      if (row == nullptr) break;
      // Moved past the option before take(), which may use the next word as its value: for
      // "--codepage 850 -t", at_ goes from 0 to 1 here and to 2 in take(), so words ends as 2.
      ++at_;
      // A repeated option is not refused; its value is stored again, so the last --codepage wins.
      given_[index(*row)] = true;
      if (!take(*row, word)) return std::nullopt;
    }
    settings_.words = at_;
    if (!check()) return std::nullopt;
    return settings_;
  }

 private:
  // The row must be an element of the table itself, not a copy, since the index comes from its
  // address.
  static std::size_t index(const HostOptionRow& row) {
    return static_cast<std::size_t>(&row - kHostOptionRows);
  }

  bool fail(std::string problem) {
    problem_ = std::move(problem);
    return false;
  }

  // The option's value: after its '=', or for one that needs a value the next word.
  bool take(const HostOptionRow& row, const Word& word) {
    std::optional<std::string_view> value = word.value;
    if (row.value == Value::kNone && value) return fail(std::string(row.name) + " takes no value");
    // The next word is taken whatever it looks like: "--codepage --unix" tries "--unix" as a page
    // and fails. An optional value is never looked for there, so in "--backup -u" the "-u" stays a
    // word of its own.
    if (row.value == Value::kRequired && !value && at_ < tail_.size()) value = tail_[at_++];
    if (Problem problem = row.take(settings_, value)) return fail(std::move(*problem));
    return true;
  }

  // Every option given goes with the options it needs, and in the mode of the run.
  bool check() {
    // Known only once all options are read, as --in-place may follow the options that depend on
    // it.
    const unsigned mode = settings_.in_place.enabled ? kInPlaceMode : kDosCommandLine;
    for (const HostOptionRow& row : kHostOptionRows) {
      if (!given_[index(row)]) continue;
      if (!row.needs.empty() && !given_[index(*find_option(row.needs))]) {
        return fail(std::string(row.name) + " needs " + std::string(row.needs));
      }
      // For --backup without --in-place, modes is 2 and mode is 1, so no bit is shared and the
      // message names --in-place, the row that opens mode 2.
      if ((row.modes & mode) == 0) {
        return fail(std::string(row.name) + " needs " + std::string(opener_of(row.modes)));
      }
    }
    return true;
  }

  // The option that asks for one of the modes.
  static std::string_view opener_of(unsigned modes) {
    for (const HostOptionRow& row : kHostOptionRows) {
      if ((row.opens & modes) != 0) return row.name;
    }
    return {};
  }

  std::span<const char* const> tail_;
  std::string& problem_;
  // The next word to read, and so also the number of words taken so far.
  std::size_t at_ = 0;
  HostSettings settings_;
  bool given_[std::size(kHostOptionRows)] = {};
};

}  // namespace

const CodePage& HostSettings::text_page() const {
  // The default is not stored in code_page: a null there still tells that no page was given, and
  // InPlaceRun then passes no case map.
  return code_page != nullptr ? *code_page : *find_code_page(kDefaultCodePage);
}

std::span<const HostOptionRow> host_option_table() {
  return kHostOptionRows;
}

// The problem is written only on failure; after a good read it holds what the caller put there.
std::optional<HostSettings> read_host_settings(std::span<const char* const> tail,
                                               std::string& problem) {
  return Reader(tail, problem).read();
}

std::optional<std::string> refused_letters_word(std::string_view word) {
  if (!word.starts_with(kEndOfOptions)) return std::nullopt;
  const std::string shown = shown_name(word);
  // The value is split off before the lookup, so "--codepage=850" is reported as an option that
  // came too late and not as an unknown one.
  if (word != kEndOfOptions && find_option(split(word).name) != nullptr) {
    return "option '" + shown + "' after '--' or a redirection word: the host's options come first";
  }
  return "unknown option '" + shown + "'";
}

}  // namespace text
