#pragma once

#include <string_view>

#include "dos.h"
#include "streams.h"

namespace text {

// What a refused output is told with, the name in place of %s.
inline constexpr std::string_view kCannotOpenOutput = "Cannot open %s for output.\n";
// The cause of that refusal in the failure report.
inline constexpr std::string_view kSameFileCause = "input and output are the same file";

// Whether the file a stream reads is the file another stream writes, or the file that opening a
// name for writing would empty, by what both resolve to (device and inode): a disk file, or the
// handle of the console (fd 0 when reading, fd 1 when writing). Devices, pipes and terminals are
// never one file.
bool is_one_file(Dos& dos, const TextStream& input, const TextStream& output);
bool is_one_file(Dos& dos, const TextStream& input, std::string_view output_name);

}  // namespace text
