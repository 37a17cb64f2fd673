// A library for LD_PRELOAD that makes large allocations fail, so that the tests can see what a
// finished program does when it runs out of memory halfway through its work.
//
//   FAIL_ALLOC_FROM  a malloc or realloc of at least this many bytes returns no memory, as on a
//                    host whose memory is used up (without it, or when it is 0, nothing fails)
//   FAIL_ALLOC_PROBE when set, the library writes "fail_alloc loaded\n" to standard error as the
//                    program starts, so that a test can tell whether it was loaded
//
// The C++ runtime's operator new takes its memory from malloc, so a large new throws
// std::bad_alloc.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_realloc(void* old, std::size_t size);

namespace {

constexpr char kLoaded[] = "fail_alloc loaded\n";

std::size_t g_fail_from = 0;  // 0: nothing fails

bool fails(std::size_t size) {
  return g_fail_from != 0 && size >= g_fail_from;
}

__attribute__((constructor)) void start() {
  if (const char* from = std::getenv("FAIL_ALLOC_FROM")) {
    g_fail_from = static_cast<std::size_t>(std::strtoull(from, nullptr, 10));
  }
  if (std::getenv("FAIL_ALLOC_PROBE") != nullptr) {
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, kLoaded, sizeof kLoaded - 1);
  }
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
  if (fails(size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

extern "C" void* realloc(void* old, std::size_t size) {
  if (fails(size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(old, size);
}
