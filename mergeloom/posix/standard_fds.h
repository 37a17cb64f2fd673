#pragma once

namespace mergeloom {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no file the
// program opens later lands there and takes the printouts or the messages meant for the screen
// and the caller. Called first, before anything else is opened. False when one could not be
// opened.
bool open_missing_standard_fds();
// Whether descriptor `fd` (0, 1 or 2) was closed when open_missing_standard_fds found it so: a
// write meant for it goes nowhere, and the program must not take /dev/null for what the caller
// gave it.
bool was_closed_at_start(int fd);

}  // namespace mergeloom
