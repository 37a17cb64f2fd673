#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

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
