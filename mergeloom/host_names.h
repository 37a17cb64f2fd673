#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mergeloom {

class Storage;

// Whether two names are the same but for the case of ASCII letters.
bool same_name_but_case(std::string_view a, std::string_view b);

// The name among `names` that `name` finds: itself when it is there, else the first in byte
// order of those that differ from it only in the case of ASCII letters; empty when none does.
std::string matching_name(const std::vector<std::string>& names, std::string_view name);

// Whether the host directory `dir` holds a regular file of exactly that name, found without
// listing the directory.
bool is_regular_file(Storage& storage, const std::string& dir, const std::string& name);

// The regular file (or link to one) in the host directory `dir` that `name` finds, as
// matching_name finds it; the exact name is looked up without listing the directory. Empty when
// there is none. Throws DosError 71 when the directory cannot be found, 72 when it cannot be
// read.
std::string find_file_name(Storage& storage, const std::string& dir, const std::string& name);

// find_file_name for a run that looks up many names in few directories (a batch of databases
// into one output directory): the exact name is still looked up without a listing; otherwise
// each directory is listed once per run, and its listing kept up to date by the run's own
// creates, renames and removals, which the run names here. The dialog lists afresh at every
// lookup instead, so that a file copied in during a key wait is found. A listing never decides
// that a name is free: it only finds the case variant that stands for a name, and files are
// still created exclusively.
class ListedNames {
 public:
  explicit ListedNames(Storage& storage) : storage_(storage) {}

  // As find_file_name.
  std::string find(const std::string& dir, const std::string& name);
  // The run put a regular file named `name` into `dir` (created, or renamed to it), or took it
  // away.
  void added(const std::string& dir, const std::string& name);
  void removed(const std::string& dir, const std::string& name);

 private:
  // A directory's regular files by their names with ASCII letters in upper case, each with the
  // names that fold to it in byte order.
  using Listing = std::map<std::string, std::set<std::string>>;
  Listing& listing(const std::string& dir);

  Storage& storage_;
  std::map<std::string, Listing> listings_;
};

}  // namespace mergeloom
