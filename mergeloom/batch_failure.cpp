#include "batch_failure.h"

#include <cerrno>

#include "ascii.h"
#include "dos_error.h"

namespace mergeloom {

namespace {

constexpr std::size_t kShownTextLimit = 60;

}  // namespace

std::string error_text(int number, const std::string& detail) {
  std::string text = std::string(error_name(number)) + " (error " + std::to_string(number) + ")";
  if (!detail.empty()) text += ": " + detail;
  return text;
}

std::string shown_text(std::string_view bytes, const CodePage& page) {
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
  switch (host_error) {
    case EMFILE:
    case ENFILE:
      return "too many files are open";
    case ENOMEM:
      return "out of memory";
    case ENOSPC:
      return "no space left on the disk";
    case EDQUOT:
      return "the disk quota is used up";
    case EFBIG:
      return "the file would exceed the size allowed";
    case EROFS:
      return "the file system is read-only";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EISDIR:
      return "it is a directory";
    case ELOOP:
      return "it is a symbolic link";
    case ENOENT:
      return "no such file or directory";
    case ENOTDIR:
      return "a part of the path is not a directory";
    case EIO:
      return "an input/output error";
    default:
      return "host error " + std::to_string(host_error);
  }
}

}  // namespace mergeloom
