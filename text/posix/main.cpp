#include <span>

#include "posix_dos.h"
#include "program.h"
#include "standard_descriptors.h"

int main(int argc, char** argv) {
  // The null device on each of the standard handles that is closed, before anything is opened.
  (void)dostools::host::open_closed_standard_descriptors();
  text::ignore_file_size_signal();
  const auto dos = text::make_posix_dos();
  return text::run_text(*dos, std::span<const char* const>(argv + 1, argc > 0 ? argc - 1 : 0));
}
