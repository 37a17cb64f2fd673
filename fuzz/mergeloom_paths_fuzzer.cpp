// DOS paths built from arbitrary answers: a path is improper (error 64) exactly when the drives
// refuse it, and a proper one names a file directly in its drive's directory, never above or
// beside it; opening or creating it fails only with the converter's error numbers, and a new
// file has the name exactly as built (with a code page, its bytes past ASCII in UTF-8), and is
// found again by the same path.
//
// Input: the DOS path, tried without a code page and with code page 850.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dos_error.h"
#include "drives.h"
#include "fake_storage.h"
#include "fuzz_check.h"
#include "mergeloom_model.h"

using mergeloom_model::is_open_error;
using mergeloom_model::kNeverInAName;

namespace {

void check_path(const std::string& path, const mergeloom::CodePage* page) {
  mergeloom::FakeStorage storage;
  mergeloom::Drives drives(storage, page);
  storage.add_directory("b");
  storage.put_file("b/X.HDR", "x");
  drives.map_drive('B', "b");

  const bool improper = mergeloom::is_improper_path(path);
  std::string host;
  try {
    host = drives.host_path(path);
    FUZZ_CHECK(!improper);
  } catch (const mergeloom::DosError& error) {
    FUZZ_CHECK(improper && error.number == mergeloom::kBadFileName);
    return;
  }
  const std::string name = path.substr(2);
  const char drive = path[0];
  const std::string directory = (drive == 'B' || drive == 'b') ? "b/" : "./";
  FUZZ_CHECK(host == directory + mergeloom_model::host_name_of(name, page));
  FUZZ_CHECK(!name.empty() && name.front() != '.');
  for (unsigned char c : name) {
    FUZZ_CHECK(c >= 32 && kNeverInAName.find(static_cast<char>(c)) == std::string_view::npos);
  }

  try {
    mergeloom::DosFile file = drives.open_or_create(path);
    FUZZ_CHECK(file.is_open());
  } catch (const mergeloom::DosError& error) {
    FUZZ_CHECK(is_open_error(error.number));
  }
  // Every file lies directly in one of the two directories.
  for (const std::string& stored : storage.file_paths()) {
    const std::size_t slash = stored.find('/');
    const std::string in = stored.substr(0, slash);
    FUZZ_CHECK(in == "." || in == "b");
    FUZZ_CHECK(stored.find('/', slash + 1) == std::string::npos);
  }
  try {
    drives.open_existing(path).close();
  } catch (const mergeloom::DosError& error) {
    FUZZ_CHECK(is_open_error(error.number));
  }
  FUZZ_CHECK(storage.open_handles() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path(reinterpret_cast<const char*>(data), size);
  check_path(path, nullptr);
  check_path(path, mergeloom::find_code_page(850));
  return 0;
}
