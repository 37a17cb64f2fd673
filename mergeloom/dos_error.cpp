/*
 * Turns an error number into its fixed text through one switch. Any number without a case, zero
 * included, gives "Unprintable error", so callers get a text whatever they pass. The views refer
 * to string literals and stay valid throughout the run.
 */
#include "dos_error.h"

namespace mergeloom {

std::string_view error_name(int number) {
  switch (number) {
    case kIllegalFunctionCall:
      return "Illegal function call";
    case kOverflow:
      return "Overflow";
    case kSubscriptOutOfRange:
      return "Subscript out of range";
    case kFieldOverflow:
      return "FIELD overflow";
    case kFileNotFound:
      return "File not found";
    case kDiskFull:
      return "Disk full";
    case kInputPastEnd:
      return "Input past end";
    case kBadFileName:
      return "Bad file name";
    case kTooManyFiles:
      return "Too many files";
    case kDiskWriteProtect:
      return "Disk Write Protect";
    case kDiskNotReady:
      return "Disk not Ready";
    case kDiskMediaError:
      return "Disk Media Error";
    default:
      return "Unprintable error";
  }
}

}  // namespace mergeloom
