#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch_request.h"
#include "common_names.h"
#include "info.h"

namespace mergeloom {

// What the host's command line asks for: `mergeloom [--drive X=DIR]... [--help] [--version]`,
// or `mergeloom --batch [--output-dir DIR] [--format wp|csv|jsonl] [--append | --replace] [--quiet]
// DATABASE...`, or `mergeloom --info [--json] DATABASE...`; each with `--codepage N`.
struct Options {
  enum class Action { kRun, kBatch, kInfo, kHelp, kVersion, kError };
  Action action = Action::kRun;
  // Drive letters (as given) and the host directories they stand for, in command-line order.
  std::vector<std::pair<char, std::string>> drives;
  const CodePage* code_page = &default_code_page();  // of the databases, names and screen
  BatchRequest batch;                                // with kBatch
  InfoRequest info;                                  // with kInfo
  std::string error;  // with kError: the one-line message (without the program name)
};

// The modes of a run, each a bit: an option names the modes it may be given in.
enum OptionMode : unsigned { kDialogMode = 1, kBatchMode = 2, kInfoMode = 4 };
inline constexpr unsigned kEveryMode = kDialogMode | kBatchMode | kInfoMode;

struct ModeRow {
  OptionMode mode;
  std::string_view name;  // as a person says it: "dialog", "batch", "info"
};
// The modes; the dialog is the one a command line without --batch or --info runs.
std::span<const ModeRow> mode_table();

// One option of the command line, and everything the parser, --help and the documents know of it.
struct OptionRow {
  enum class Help { kGeneral, kBatch, kProse };  // where --help tells of it (kProse: in the text)
  std::string_view name;                         // "--format"
  std::string_view short_name;                   // "-h", or empty
  std::string_view argument;  // its value as --help shows it ("wp|csv"); empty: it takes none
  std::string_view wanted;    // what its value is, in the message when it is missing
  unsigned modes;             // the modes it may be given in
  unsigned opens;             // the mode it asks for (--batch, --info), or 0
  bool action;                // --help and --version: the run ends with their text
  Help help_place;
  std::string_view help;  // its entry in --help (a code page list stands where "{pages}" stands)
  // What it sets, with its value (empty for an option that takes none); a bad value refuses the
  // command line.
  void (*take)(Options& options, std::string_view value);
};
// Every option, in the order --help and the messages list them.
std::span<const OptionRow> option_table();

// Reads the arguments after the program name. An argument that is not understood makes the
// whole line an error; otherwise --help wins over --version, which wins over running.
Options parse_options(const std::vector<std::string_view>& arguments);

// The text of --help and of --version, each ending in a line end.
std::string help_text();
std::string version_text();

}  // namespace mergeloom
