/*
 * Finds the host file that stands for a name whose case may differ. Both lookups try the exact
 * name first and go to a directory listing only when that misses. find_file_name lists anew each
 * time, while ListedNames keeps one listing per directory, which added and removed must keep in
 * step with the run's own changes.
 */
#include "host_names.h"

#include <algorithm>

#include "ascii_case.h"
#include "dos_error.h"
#include "host_errors.h"
#include "storage.h"

namespace mergeloom {

namespace {

// The names of the regular files in `dir`. Throws DosError 71 when the directory cannot be found,
// 72 when it cannot be read.
void list_files(Storage& storage, const std::string& dir, std::vector<std::string>& names) {
  if (int error = storage.directory_exists(dir)) {
    throw DosError{error_number(HostCall::kFindDirectory, error), error};
  }
  if (int error = storage.list_directory(dir, names)) {
    throw DosError{error_number(HostCall::kFindDirectory, error), error};
  }
}

}  // namespace

bool is_regular_file(Storage& storage, const std::string& dir, const std::string& name) {
  EntryKind kind = EntryKind::kMissing;
  // `dir` must not be empty, as back() needs a last character.
  const std::string path = dir.back() == '/' ? dir + name : dir + "/" + name;
  // An error from the host counts as "no such file", so the lookups go on to the listing, which
  // reports a failing directory.
  return storage.path_kind(path, kind) == 0 && kind == EntryKind::kRegular;
}

bool same_name_but_case(std::string_view a, std::string_view b) {
  return dostools::equals_ignoring_case(a, b);
}

std::string matching_name(const std::vector<std::string>& names, std::string_view name) {
  if (std::find(names.begin(), names.end(), name) != names.end()) return std::string(name);
  std::string found;
  for (const std::string& candidate : names) {
    // Keeping the smallest match makes the result independent of the listing's order: of "a.HDR"
    // and "A.hdr" the latter wins, as upper case sorts first.
    if (same_name_but_case(candidate, name) && (found.empty() || candidate < found)) {
      found = candidate;
    }
  }
  return found;
}

std::string find_file_name(Storage& storage, const std::string& dir, const std::string& name) {
  if (is_regular_file(storage, dir, name)) return name;
  std::vector<std::string> names;
  list_files(storage, dir, names);
  return matching_name(names, name);
}

std::string ListedNames::find(const std::string& dir, const std::string& name) {
  if (is_regular_file(storage_, dir, name)) return name;
  const Listing& files = listing(dir);
  const auto variants = files.find(dostools::upper_cased(name));
  if (variants == files.end()) return {};
  return variants->second.count(name) != 0 ? name : *variants->second.begin();
}

ListedNames::Listing& ListedNames::listing(const std::string& dir) {
  const auto known = listings_.find(dir);
  if (known != listings_.end()) return known->second;
  std::vector<std::string> names;
  // Listed before the map entry is made: if this throws, no empty listing stays behind to pass for
  // a known directory.
  list_files(storage_, dir, names);
  Listing& files = listings_[dir];
  for (std::string& name : names) files[dostools::upper_cased(name)].insert(std::move(name));
  return files;
}

void ListedNames::added(const std::string& dir, const std::string& name) {
  const auto known = listings_.find(dir);
  // An unlisted directory needs no entry, since its later listing will include the file.
  if (known != listings_.end()) known->second[dostools::upper_cased(name)].insert(name);
}

void ListedNames::removed(const std::string& dir, const std::string& name) {
  const auto known = listings_.find(dir);
  if (known == listings_.end()) return;
  const auto variants = known->second.find(dostools::upper_cased(name));
  if (variants == known->second.end()) return;
  variants->second.erase(name);
  // find takes the first variant without checking for an empty set, so a set must go with its last
  // name.
  if (variants->second.empty()) known->second.erase(variants);
}

}  // namespace mergeloom
