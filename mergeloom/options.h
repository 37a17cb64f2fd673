#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch.h"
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

// Reads the arguments after the program name. An argument that is not understood makes the
// whole line an error; otherwise --help wins over --version, which wins over running.
Options parse_options(const std::vector<std::string_view>& arguments);

// The text of --help and of --version, each ending in a line end.
std::string help_text();
std::string version_text();

}  // namespace mergeloom
