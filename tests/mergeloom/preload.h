#pragma once

// For the system tests: the real program run with a test library preloaded (LD_PRELOAD), which
// fails or stops one of its calls as its settings say. Not part of the program.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_program.h"

namespace mergeloom::testing_support {

// Whether the programs are built with AddressSanitizer, whose runtime keeps its own malloc (a
// library that fails allocations cannot reach it) and needs descriptors of its own.
#if defined(DOSTOOLS_PROGRAMS_SANITIZED) || defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif
inline constexpr char kSanitizerKeepsItsMalloc[] = "the sanitizers' runtime keeps its own malloc";
inline constexpr char kSanitizerNeedsDescriptors[] =
    "the sanitizers' runtime needs descriptors of its own";

// The program run through /usr/bin/env, with the library and its settings in the environment.
// A program built with AddressSanitizer is told to accept a library loaded before its runtime.
inline std::vector<std::string> with_preload(const std::string& library,
                                             const std::vector<std::string>& settings,
                                             const std::vector<std::string>& program) {
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  std::vector<std::string> arguments = {
      "/usr/bin/env", "LD_PRELOAD=" + library,
      "ASAN_OPTIONS=" + std::string(sanitizer ? sanitizer + std::string(":") : "") +
          "verify_asan_link_order=0"};
  arguments.insert(arguments.end(), settings.begin(), settings.end());
  arguments.insert(arguments.end(), program.begin(), program.end());
  return arguments;
}

// Empty when the library loads into the program; otherwise why not. The library, given
// `probe_setting`, says `loaded_line` on standard error.
inline std::string why_preload_cannot_load(const std::string& library,
                                           const std::string& probe_setting,
                                           const std::string& loaded_line) {
  if (!std::filesystem::exists(library)) return "no " + library;
  if (!std::filesystem::exists("/usr/bin/env")) return "no /usr/bin/env";
  const auto probe =
      run_program(with_preload(library, {probe_setting}, {MERGELOOM_BINARY, "--version"}), "");
  if (probe.err.find(loaded_line) == std::string::npos) {
    return "the library did not load: " + probe.err;
  }
  return "";
}

}  // namespace mergeloom::testing_support
