#pragma once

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

// The regular file (or link to one) in the host directory `dir` that `name` finds, as
// matching_name finds it; the exact name is looked up without listing the directory. Empty when
// there is none. Throws DosError 71 when the directory cannot be found, 72 when it cannot be
// read.
std::string find_file_name(Storage& storage, const std::string& dir, const std::string& name);

}  // namespace mergeloom
