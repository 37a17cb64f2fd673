#pragma once

namespace dostools::host {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no file the
// program opens later lands there and takes what is meant for the caller. Called first, before
// anything else is opened. False when one could not be opened.
bool open_closed_standard_descriptors();
// Whether descriptor `fd` (0, 1 or 2) was closed when open_closed_standard_descriptors found it
// so: a write meant for it goes nowhere, and /dev/null is not what the caller gave.
bool was_closed_at_start(int fd);

// Closes descriptor 1: 0, or the host's error when the close says that bytes written to it may
// not have arrived. A close cut short by a signal has closed it all the same.
int close_standard_output();

}  // namespace dostools::host
