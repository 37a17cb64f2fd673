/*
 * Builds the texts that batch messages are made of. The error_text overloads meet in the one
 * taking a DosError, which picks the host's wording or the error's own name and adds the number
 * and detail. The other functions word a database text, the kind of a directory entry or a
 * header's line ends.
 */
#include "batch_failure.h"

#include <cstring>

#include "ascii.h"
#include "dos_error.h"

namespace mergeloom {

namespace {

constexpr std::size_t kShownTextLimit = 60;

std::string with_detail(std::string text, const std::string& detail) {
  if (!detail.empty()) text += ": " + detail;
  return text;
}

std::string numbered(const std::string& cause, int number) {
  return cause + " (error " + std::to_string(number) + ")";
}

}  // namespace

std::string error_text(int number, const std::string& detail) {
  return with_detail(numbered(std::string(error_name(number)), number), detail);
}

std::string error_text(const DosError& error, const std::string& detail) {
  // A host error of 0 means that the host gave no cause, so the number's own name is used.
  if (error.host_error == 0) return error_text(error.number, detail);
  const std::string cause = host_cause(error.host_error);
  // The number is added only where it names the host's error: EACCES on a create shows 70,
  // ENAMETOOLONG none.
  return with_detail(names_dos_failure(error.host_error) ? numbered(cause, error.number) : cause,
                     detail);
}

std::string error_text(HostCall call, int host_error, const std::string& detail) {
  return error_text(DosError{error_number(call, host_error), host_error}, detail);
}

std::string shown_text(std::string_view bytes, const CodePage& page) {
  // The limit counts raw bytes, before control bytes grow into octal, so the result can be longer
  // than 60 characters.
  const bool cut = bytes.size() > kShownTextLimit;
  std::string shown = shown_name(page.text_of(bytes.substr(0, kShownTextLimit)));
  return cut ? shown + "..." : shown;
}

bool holds_lf_alone(std::string_view header) {
  return header.find(static_cast<char>(ascii::kLf)) != std::string_view::npos &&
         header.find(static_cast<char>(ascii::kCr)) == std::string_view::npos;
}

const char* entry_kind_text(EntryKind kind) {
  switch (kind) {
    case EntryKind::kDirectory:
      return "a directory";
    case EntryKind::kFifo:
      return "a FIFO";
    case EntryKind::kSocket:
      return "a socket";
    case EntryKind::kDevice:
      return "a device";
    default:
      return "not a regular file";
  }
}

std::string host_cause(int host_error) {
  return std::strerror(host_error);
}

}  // namespace mergeloom
