#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dos.h"
#include "host_settings.h"

namespace text {

// The host's own options: "--help" among the host options, or "-h" as the only word of the tail,
// prints the usage screen (with LF line ends) and the host's options, and "--version" the
// program's release and licence, to standard output, as the host's programs do, and ends the run
// with its status. Otherwise the rest of the tail (words) is the DOS command line's, and nothing
// is done.
std::optional<int> run_host_option(Dos& dos, const HostSettings& settings,
                                   std::span<const char* const> words);

// The text --version prints.
std::string version_text();
// The text --help prints: the usage screen, then the host's options.
std::string help_text();

// A host option used wrongly: "text: PROBLEM (see --help)" on standard error; the status to end
// the run with.
int report_usage_error(Dos& dos, std::string_view problem);

}  // namespace text
