/*
 * Turns command-line arguments into database entries and builds from them the file names to look
 * for. An argument that is a directory is listed, and each header found there goes through the
 * same splitting as an argument that names a file, so both kinds end in the same form. The data
 * file's name may depend on the header as found on the disk, so it is built from the entry and
 * that found name together.
 */
#include "database_list.h"

#include <algorithm>

#include "ascii_case.h"
#include "database_files.h"
#include "storage.h"

namespace mergeloom {

namespace {

// Whether `file` ends in `extension` (in capitals) in either case, after a name.
bool ends_in(const std::string& file, std::string_view extension) {
  // A file called just .HDR has no name before its extension, so equal sizes are no match; the
  // test also keeps the subtraction below from wrapping.
  if (file.size() <= extension.size()) return false;
  const std::string_view tail = std::string_view(file).substr(file.size() - extension.size());
  return dostools::equals_ignoring_case(tail, extension);
}

std::string as_directory(const std::string& path) {
  return path.empty() || path.back() == '/' ? path : path + "/";
}

// The extension `to` in the case of the extension `from`, letter by letter (.hdr: .dta).
std::string in_the_case_of(std::string_view from, std::string_view to) {
  std::string result(to);
  // Letters are lowered but not raised, so `to` has to come in capitals: .Hdr turns .DTA into
  // .Dta.
  for (std::size_t i = 0; i < result.size() && i < from.size(); ++i) {
    if (dostools::is_lower_case(from[i])) result[i] = dostools::lower_case(result[i]);
  }
  return result;
}

}  // namespace

DatabaseName database_name(const std::string& argument) {
  const std::size_t slash = argument.rfind('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  DatabaseName database;
  database.directory = argument.substr(0, name_start);
  database.name = argument.substr(name_start);
  std::string& file = database.name;
  const std::size_t extension_size = std::string_view(kHeaderExtension).size();
  // `file` is the name inside the result, so the extension is copied before the cut: db/SAMPLE.hdr
  // becomes db/, SAMPLE and .hdr. With neither extension the whole last part stays as the name.
  if (ends_in(file, kHeaderExtension)) {
    database.header_extension = file.substr(file.size() - extension_size);
    file.resize(file.size() - extension_size);
  } else if (ends_in(file, kDataExtension)) {
    database.data_extension = file.substr(file.size() - extension_size);
    database.header_extension = in_the_case_of(database.data_extension, kHeaderExtension);
    file.resize(file.size() - extension_size);
  }
  return database;
}

std::string header_file(const DatabaseName& database) {
  return database.name + database.header_extension;
}

std::string data_file(const DatabaseName& database, const std::string& header_found) {
  if (!database.data_extension.empty()) return database.name + database.data_extension;
  if (!ends_in(header_found, kHeaderExtension)) return database.name + kDataExtension;
  const std::size_t base = header_found.size() - std::string_view(kHeaderExtension).size();
  return header_found.substr(0, base) +
         in_the_case_of(std::string_view(header_found).substr(base), kDataExtension);
}

std::vector<DatabaseName> databases_named(Storage& storage,
                                          const std::vector<std::string>& arguments) {
  std::vector<DatabaseName> databases;
  for (const std::string& argument : arguments) {
    std::vector<std::string> files;
    // Whatever the storage does not confirm as a directory is taken as a path, even if nothing is
    // there; that shows when the file is opened.
    if (argument.empty() || storage.directory_exists(argument) != 0) {
      databases.push_back(database_name(argument));
      continue;
    }
    if (const int error = storage.list_directory(argument, files)) {
      DatabaseName unlisted;
      unlisted.directory = as_directory(argument);
      unlisted.empty_directory = true;
      unlisted.listing_error = error;
      databases.push_back(unlisted);
      continue;
    }
    std::sort(files.begin(), files.end());
    const std::size_t before = databases.size();
    for (const std::string& file : files) {
      if (ends_in(file, kHeaderExtension)) {
        databases.push_back(database_name(as_directory(argument) + file));
      }
    }
    // Compared with the count before this argument, so databases from earlier arguments do not
    // hide that this directory added none.
    if (databases.size() == before) {
      DatabaseName none;
      none.directory = as_directory(argument);
      none.empty_directory = true;
      databases.push_back(none);
    }
  }
  return databases;
}

}  // namespace mergeloom
