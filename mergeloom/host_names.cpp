#include "host_names.h"

#include <algorithm>

#include "dos_error.h"
#include "drives.h"
#include "storage.h"

namespace mergeloom {

namespace {

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

bool same_name_but_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return upper(x) == upper(y); });
}

std::string matching_name(const std::vector<std::string>& names, std::string_view name) {
  if (std::find(names.begin(), names.end(), name) != names.end()) return std::string(name);
  std::string found;
  for (const std::string& candidate : names) {
    if (same_name_but_case(candidate, name) && (found.empty() || candidate < found)) {
      found = candidate;
    }
  }
  return found;
}

std::string find_file_name(Storage& storage, const std::string& dir, const std::string& name) {
  EntryKind kind = EntryKind::kMissing;
  const std::string path = dir.back() == '/' ? dir + name : dir + "/" + name;
  if (storage.path_kind(path, kind) == 0 && kind == EntryKind::kRegular) return name;
  if (int error = storage.directory_exists(dir)) {
    throw DosError{error_number(HostCall::kFindDirectory, error)};
  }
  std::vector<std::string> names;
  if (int error = storage.list_directory(dir, names)) {
    throw DosError{error_number(HostCall::kFindDirectory, error)};
  }
  return matching_name(names, name);
}

}  // namespace mergeloom
