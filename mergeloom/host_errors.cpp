#include "host_errors.h"

#include <cerrno>

#include "dos_error.h"

namespace mergeloom {

namespace {

// The calls that hand bytes to the disk: no room there is a full disk.
bool stores_bytes(HostCall call) {
  return call == HostCall::kWrite || call == HostCall::kSync || call == HostCall::kClose;
}

bool is_write_call(HostCall call) {
  return call == HostCall::kOpenForUpdate || call == HostCall::kCreate || stores_bytes(call);
}

}  // namespace

int error_number(HostCall call, int host_error) {
  switch (host_error) {
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV:
      return kDiskNotReady;
    case EROFS:
    case EACCES:
    case EPERM:
      return is_write_call(call) ? kDiskWriteProtect : kDiskMediaError;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // past the size a file may have (the file-size limit): no room for it
      if (stores_bytes(call)) return kDiskFull;
      return call == HostCall::kCreate ? kTooManyFiles : kDiskMediaError;
    case EWOULDBLOCK:  // another run holds the lock of the file's directory: try again later
      return is_write_call(call) ? kDiskWriteProtect : kDiskMediaError;
    case EMFILE:
    case ENFILE:
      return call == HostCall::kCreate ? kTooManyFiles : kDiskMediaError;
    case ENOENT:
      if (call == HostCall::kOpenExisting) return kFileNotFound;
      return (call == HostCall::kFindDirectory || call == HostCall::kCreate) ? kDiskNotReady
                                                                             : kDiskMediaError;
    case ENOTDIR:
      return call == HostCall::kFindDirectory ? kDiskNotReady : kDiskMediaError;
    default:
      return kDiskMediaError;
  }
}

bool names_dos_failure(int host_error) {
  switch (host_error) {
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV:
    case EROFS:
    case EACCES:
    case EPERM:
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EWOULDBLOCK:
    case EMFILE:
    case ENFILE:
    case ENOENT:
    case ENOTDIR:
    case EIO:
      return true;
    default:
      return false;
  }
}

}  // namespace mergeloom
