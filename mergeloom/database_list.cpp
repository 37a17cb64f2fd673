#include "database_list.h"

#include <algorithm>

#include "database_files.h"
#include "storage.h"

namespace mergeloom {

namespace {

bool ends_in(const std::string& file, std::string_view extension) {
  if (file.size() <= extension.size()) return false;
  const std::string_view tail = std::string_view(file).substr(file.size() - extension.size());
  return std::equal(tail.begin(), tail.end(), extension.begin(), [](char a, char b) {
    return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
  });
}

std::string as_directory(const std::string& path) {
  return path.empty() || path.back() == '/' ? path : path + "/";
}

}  // namespace

DatabaseName database_name(const std::string& argument) {
  const std::size_t slash = argument.rfind('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  std::string file = argument.substr(name_start);
  for (const std::string_view extension : {kHeaderExtension, kDataExtension}) {
    if (ends_in(file, extension)) {
      file.resize(file.size() - extension.size());
      break;
    }
  }
  return {argument.substr(0, name_start), file};
}

std::vector<DatabaseName> databases_named(Storage& storage,
                                          const std::vector<std::string>& arguments) {
  std::vector<DatabaseName> databases;
  for (const std::string& argument : arguments) {
    std::vector<std::string> files;
    if (argument.empty() || storage.directory_exists(argument) != 0 ||
        storage.list_directory(argument, files) != 0) {
      databases.push_back(database_name(argument));
      continue;
    }
    std::sort(files.begin(), files.end());
    const std::size_t before = databases.size();
    for (const std::string& file : files) {
      if (ends_in(file, kHeaderExtension)) {
        databases.push_back(database_name(as_directory(argument) + file));
      }
    }
    if (databases.size() == before) databases.push_back({as_directory(argument), "", true});
  }
  return databases;
}

}  // namespace mergeloom
