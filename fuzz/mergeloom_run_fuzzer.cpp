// The converter's whole run on the in-memory disk and a console of arbitrary keys, with an
// arbitrary header and data file under the name SALES and perhaps a disk call that fails once:
// the run ends (the end of the keys is a Break) with the status of an outcome (completed, failed
// or Break), every file closed, the cursor on the screen, and a merge file, when there is one, of
// whole 128-byte blocks.
//
// Input: the header, the data file, perhaps a failing disk call, then the keyboard's bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "drives.h"
#include "exit_status.h"
#include "fake_console.h"
#include "fake_storage.h"
#include "fuzz_check.h"
#include "keys.h"
#include "run.h"
#include "screen.h"

namespace {

constexpr int kHostErrors[] = {EIO, ENOSPC, EROFS, ENOENT, EACCES, ENXIO, EMFILE, EDQUOT};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  mergeloom::FakeStorage storage;
  mergeloom::Drives drives(storage);
  storage.add_directory("out");
  drives.map_drive('B', "out");
  storage.put_file("SALES.HDR", input.ConsumeRandomLengthString(400));
  storage.put_file("SALES.DTA", input.ConsumeRandomLengthString(600));
  if (input.ConsumeBool()) {
    storage.fail_call(input.ConsumeIntegralInRange(1, 60), input.PickValueInArray(kHostErrors));
  }
  const std::string bytes = input.ConsumeRemainingBytesAsString();

  mergeloom::Screen screen;
  mergeloom::FakeConsole console(screen);
  mergeloom::KeyDecoder decoder(true);
  std::string_view rest = bytes;
  while (!rest.empty()) {
    std::size_t used = 0;
    if (auto key = decoder.decode(rest, false, used)) console.press(*key);
    rest.remove_prefix(used);
  }

  const int status = mergeloom::run_converter(screen, console, drives);
  FUZZ_CHECK(status == mergeloom::kExitCompleted || status == mergeloom::kExitFailed ||
             status == mergeloom::kExitBreak);
  FUZZ_CHECK(console.ended());
  FUZZ_CHECK(screen.row() >= 1 && screen.row() <= mergeloom::kScreenRows);
  FUZZ_CHECK(screen.column() >= 1 && screen.column() <= mergeloom::kScreenColumns);
  FUZZ_CHECK(storage.open_handles() == 0);
  for (const std::string& path : storage.file_paths()) {
    if (path.size() > 3 && path.substr(path.size() - 3) == ".WP") {
      FUZZ_CHECK(storage.file(path).size() % 128 == 0);
    }
  }
  return 0;
}
