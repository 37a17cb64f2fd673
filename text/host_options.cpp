#include "host_options.h"

#include <string>
#include <string_view>

#include "driver.h"
#include "failure_log.h"
#include "version.h"

namespace text {
namespace {

constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";

// The text goes out as it stands and standard output is closed; a failed write, or a failed
// close (which may hide one), is reported as the run's failures are, and fails the run.
int print_to_standard_output(Dos& dos, const std::string& text) {
  FailureLog failures;
  const Transfer sent = dos.write(kStandardOutput, text.data(), text.size());
  if (sent.count < text.size()) {
    failures.add("write", kStandardOutputName, failure_cause(dos, sent.error, sent.failed));
  }
  if (const int error = dos.close(kStandardOutput); error != 0) {
    failures.add("write", kStandardOutputName, dos.describe(error));
  }
  if (failures.empty()) return kExitSuccess;
  const std::string message = failures.line(0) + "\n";
  dos.write(kStandardError, message.data(), message.size());
  return kExitFailure;
}

}  // namespace

std::string version_text() {
  return std::string("text ") + kVersion + "\n" + "part of " + kPackageName + " " +
         kReleaseVersion + "\n" + "Copyright (c) 2026 the mergeloom and text authors.\n" +
         "MIT License: " + kLicencePath + "\n";
}

std::optional<int> run_host_option(Dos& dos, std::span<const char* const> tail) {
  if (tail.size() != 1) return std::nullopt;
  const std::string_view word = tail.front();
  if (word == kHelpOption) return print_to_standard_output(dos, usage_text());
  if (word == kVersionOption) return print_to_standard_output(dos, version_text());
  return std::nullopt;
}

}  // namespace text
