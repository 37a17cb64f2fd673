#include <span>

#include "posix_dos.h"
#include "program.h"

int main(int argc, char** argv) {
  text::open_closed_standard_handles();
  text::ignore_file_size_signal();
  const auto dos = text::make_posix_dos();
  return text::run_text(*dos, std::span<const char* const>(argv + 1, argc > 0 ? argc - 1 : 0));
}
