#pragma once

// The host's calls for outputs written beside their final name and committed whole, in a
// directory held open by its descriptor and locked for the time between; both programs' host
// layers make these calls. A name given with a directory descriptor is one entry of that
// directory, never a path. Each call returns 0 or the host's error (an errno value).

#include <cstddef>
#include <string>
#include <string_view>

#include "output_directory.h"
#include "output_names.h"

namespace dostools::host {

int open_directory(const std::string& path, int& dir);
// Takes the directory's exclusive lock, shared by every run of either program that writes into
// it, waiting at most `wait_milliseconds` for a run that holds it: EWOULDBLOCK when it is still
// held then; ENOLCK when the host cannot lock this directory at all. The lock goes with the
// descriptor's close.
int lock_directory(int dir, int wait_milliseconds);
// Removes what a run of `scheme`'s program cut short left in the locked directory: regular
// files of the user running the program, with one link, whose names are `scheme`'s. Anything
// else is left alone.
void remove_leftovers(int dir, const TemporaryNames& scheme);
// A file for reading and writing that only its owner may read (mode 0600), for the output
// `output_name`: a file without a name where the file system has them and it can be named at
// the commit (`name` comes back empty), else one under a temporary name of its own that was not
// there. ENAMETOOLONG when `output_name` itself is longer than a name may be.
int create_temporary(int dir, const TemporaryNames& scheme, std::string_view output_name, int& file,
                     std::string& name);
// Gives a file made without a name a temporary name of its own; a file with a name keeps it.
int name_temporary(int dir, int file, const TemporaryNames& scheme, std::string_view output_name,
                   std::string& name);
// Renames the entry `from` to `to`: in place of any entry named `to` with `replace`, else EEXIST
// when anything is named `to` (checked and renamed in one step).
int rename_entry(int dir, const std::string& from, const std::string& to, bool replace);
// The size and times of the open file.
int file_state(int file, FileState& state);
// The owner and group onto the file, or the group alone where the host lets this user give only
// that; `kept` tells what was kept when the call fails.
int keep_owner(int file, unsigned owner, unsigned group, OwnerKept& kept);
int keep_mode(int file, unsigned mode);
int keep_modification_time(int file, std::int64_t seconds, std::int64_t nanoseconds);
// Asks the disk to hold every byte written through the descriptor (fsync).
int sync(int descriptor);
// What a file of this mode (st_mode) is, as the programs tell entries apart.
EntryKind kind_of(unsigned mode);

}  // namespace dostools::host
