#pragma once

namespace mergeloom {

// What the converter asked of the host when the host reported an error.
enum class HostCall {
  kFindDirectory,  // the drive's directory: looking it up and listing it
  kOpenExisting,   // opening a file that must exist, for reading
  kOpenForUpdate,  // opening an existing file for reading and writing
  kCreate,         // creating a new file
  kRead,           // reading a file or asking its length
  kWrite,          // writing a block
  kSync,           // asking the disk to hold what was written
  kClose,          // closing a file written to
};

// The one place where the host's errors (errno values) become the converter's error numbers.
int error_number(HostCall call, int host_error);
// Whether a DOS error number names what the host error is: a disk that is full, write-protected
// or not ready, a file not found, too many files, a failure of the disk itself. Any other host
// error (a name too long, a loop of links) comes out as error 72 only because that number is the
// converter's last resort.
bool names_dos_failure(int host_error);

}  // namespace mergeloom
