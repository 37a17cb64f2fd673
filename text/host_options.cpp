#include "host_options.h"

#include <string>
#include <string_view>

#include "driver.h"
#include "version.h"

namespace text {
namespace {

constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";
constexpr std::string_view kLicenceLine =
    "Copyright (c) 2026 the mergeloom and text authors. MIT License: see the LICENSE file.\n";

// The text goes out as it stands and standard output is closed; a failed write, or a failed
// close (which may hide one), is reported and fails the run.
int print_to_standard_output(Dos& dos, const std::string& text) {
  const Transfer sent = dos.write(kStandardOutput, text.data(), text.size());
  std::string cause;
  if (sent.count < text.size()) {
    cause = sent.failed ? dos.describe(sent.error) : "the write was cut short";
  }
  const int closed = dos.close(kStandardOutput);
  if (cause.empty() && closed != 0) cause = dos.describe(closed);
  if (cause.empty()) return kExitSuccess;
  const std::string message = "Cannot write standard output: " + cause + ".\n";
  dos.write(kStandardError, message.data(), message.size());
  return kExitFailure;
}

}  // namespace

std::string version_text() {
  return std::string("text ") + kReleaseVersion + "\n" + std::string(kLicenceLine);
}

std::optional<int> run_host_option(Dos& dos, std::span<const char* const> tail) {
  if (tail.size() != 1) return std::nullopt;
  const std::string_view word = tail.front();
  if (word == kHelpOption) return print_to_standard_output(dos, usage_text());
  if (word == kVersionOption) return print_to_standard_output(dos, version_text());
  return std::nullopt;
}

}  // namespace text
