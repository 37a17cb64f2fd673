#pragma once

#include <string>
#include <vector>

namespace mergeloom {

class Storage;

// A database named on the command line, as host paths: the directory its files lie in ("" for
// the current one, else ending in '/'), and its name without the extension of its files. A
// directory that holds no database is named with no name.
struct DatabaseName {
  std::string directory;
  std::string name;
  bool empty_directory = false;
};

// The databases the arguments name: an argument that is a directory stands for every database
// in it (every file whose name ends in .HDR in any case; not its subdirectories), in the byte
// order of their names; any other argument is the path of NAME.HDR or NAME.DTA (either in any
// case), or of NAME.
std::vector<DatabaseName> databases_named(Storage& storage,
                                          const std::vector<std::string>& arguments);

// The parts of one argument that is not a directory.
DatabaseName database_name(const std::string& argument);

}  // namespace mergeloom
