#pragma once

#include <string>
#include <vector>

#include "database_files.h"

namespace mergeloom {

class Storage;

// A database named on the command line, as host paths: the directory its files lie in ("" for
// the current one, else ending in '/'), its name without the extension of its files, and the
// extension of the file the argument named, as it is written there (a name the user gave
// exactly, or a directory's listing gave, is looked up exactly first). A directory that holds
// no database, or whose databases cannot be listed, is named with no name.
struct DatabaseName {
  std::string directory;
  std::string name;
  std::string header_extension = kHeaderExtension;
  std::string data_extension;  // empty: the data file is the one beside the header found
  bool empty_directory = false;
  int listing_error = 0;  // with empty_directory: the host's error when it could not be listed
};

// The header's file name: NAME and its extension as the argument wrote it (for an argument that
// names the data file, .HDR in the case of its extension), else .HDR.
std::string header_file(const DatabaseName& database);
// The data file's name: NAME and its extension as the argument wrote it, else that of the
// header `header_found` (its name as found on the disk) with .DTA in the case of its extension,
// letter by letter (sample.hdr: sample.dta; SAMPLE.HDR: SAMPLE.DTA).
std::string data_file(const DatabaseName& database, const std::string& header_found);

// The databases the arguments name: an argument that is a directory stands for every database
// in it (every file whose name ends in .HDR in any case; not its subdirectories), in the byte
// order of their names; any other argument is the path of NAME.HDR or NAME.DTA (either in any
// case), or of NAME. A directory that cannot be listed stands for itself, with its error.
std::vector<DatabaseName> databases_named(Storage& storage,
                                          const std::vector<std::string>& arguments);

// The parts of one argument that is not a directory.
DatabaseName database_name(const std::string& argument);

}  // namespace mergeloom
