#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common_names.h"

namespace text {

// The host options that come before the DOS command line; without any, the run is the DOS one.
struct InPlaceSettings {
  bool enabled = false;                      // --in-place
  std::optional<std::string> backup_suffix;  // --backup[=SUFFIX]
  bool keep_date = false;                    // --keep-date
  bool force = false;                        // --force
  bool follow_symlinks = false;              // --follow-symlinks
};

struct HostSettings {
  bool unix_text = false;               // --unix: LF line ends, no end-of-file mark
  bool utf8 = false;                    // --utf8: bytes from 128 on as UTF-8 (with --unix)
  const CodePage* code_page = nullptr;  // --codepage N
  InPlaceSettings in_place;
  bool help = false;      // --help among the options
  bool version = false;   // --version among the options
  std::size_t words = 0;  // the words of the tail the options took, a closing "--" included
  // The code page the text is in: the one given, else 437.
  const CodePage& text_page() const;
};

// The modes of a run that a host option may be given in, each a bit: the DOS command line, with
// what the host options change in it, and the conversion of files in place.
enum HostMode : unsigned { kDosCommandLine = 1, kInPlaceMode = 2 };
inline constexpr unsigned kEveryHostMode = kDosCommandLine | kInPlaceMode;

// One host option, and everything the reader, --help and the documents know of it.
struct HostOptionRow {
  enum class Value { kNone, kRequired, kOptional };  // kOptional: only as "--name=VALUE"
  std::string_view name;                             // "--codepage"
  std::string_view short_name;                       // "-h", taken only as the whole tail
  Value value;
  std::string_view argument;  // what the value is, as --help shows it ("N")
  unsigned modes;             // the modes it may be given in
  unsigned opens;             // the mode it asks for (--in-place), or 0
  std::string_view needs;     // another option it goes with, or empty
  std::string_view help;      // its entry in --help
  // What it sets, with its value if one was given; the problem when the value is wrong.
  std::optional<std::string> (*take)(HostSettings& settings, std::optional<std::string_view> value);
};
// Every host option, in the order --help lists them.
std::span<const HostOptionRow> host_option_table();

// The host options at the start of the tail, up to the first word that is none, or up to and
// including a "--", which ends them. A bad one gives nothing, and the reason in problem.
std::optional<HostSettings> read_host_settings(std::span<const char* const> tail,
                                               std::string& problem);

// Why the word in the letters' place (the first word the DOS command line reads) is refused: a
// word that begins with "--" is no letters but an option this host does not know, or one that
// came too late; nothing for any other word, which the DOS rules take.
std::optional<std::string> refused_letters_word(std::string_view word);

inline constexpr std::string_view kDefaultBackupSuffix = "~";
inline constexpr std::string_view kHelpOption = "--help";
inline constexpr std::string_view kShortHelpOption = "-h";  // alone, as --help
inline constexpr std::string_view kVersionOption = "--version";
inline constexpr std::string_view kEndOfOptions = "--";

}  // namespace text
