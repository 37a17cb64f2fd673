#pragma once

#include <span>
#include <string_view>

#include "dos.h"
#include "host_settings.h"
#include "output_names.h"

namespace text {

// The names of this program's temporary files, and those its earlier versions gave.
inline constexpr dostools::TemporaryNames kTemporaryNames{"text", ".text-in-place-", ".tmp"};

// text --in-place [OPTIONS] -LETTERS FILE...: each FILE (a host path) is converted into a
// temporary file in its own directory and put in its place in one step, with its mode, owner and
// group (and with --keep-date its modification time), under a lock on the directory, synced with
// its directory. A file that is not converted keeps its bytes and its name, and leaves no
// temporary file; it gets a line on standard error. The words are those after the host options.
// The files are converted through dos.output_directory(); a system without one refuses each.
// Returns the run's status: 0 every file converted, 1 any not, 2 a bad command line.
int run_in_place(Dos& dos, const HostSettings& settings, std::span<const char* const> words);

}  // namespace text
