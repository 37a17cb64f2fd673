/*
 * Checks error_number row by row: each case names a host call and an errno value and gives the DOS
 * error number that must come out. The same errno appears with several calls, because the result
 * depends on what was being asked of the host. A change to the mapping needs its row changed here
 * too. names_dos_failure is not exercised by these cases.
 */
#include "host_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>

#include "case_name.h"
#include "dos_error.h"

namespace mergeloom {
namespace {

using testing_support::NamedByWhat;

// One row of the table; `what` also serves as the printed form of the case.
struct HostErrorCase {
  const char* what;
  HostCall call;
  int host_error;
  int number;
};
void PrintTo(const HostErrorCase& c, std::ostream* os) {
  *os << c.what;
}

class HostErrors : public testing::TestWithParam<HostErrorCase> {};

TEST_P(HostErrors, BecomeErrorNumbers) {
  const HostErrorCase& c = GetParam();
  // HostCall is a scoped enum with no stream output of its own, hence the cast to its position in
  // the enum.
  EXPECT_EQ(error_number(c.call, c.host_error), c.number)
      << static_cast<int>(c.call) << " errno " << c.host_error;
}

// ENOSPC shows the pattern: disk full for write, sync and close, too many files for create, and a
// media error for read. ENOENT is a missing file only when opening an existing one; for the
// directory or a create the drive counts as not ready. EACCES means write-protected on calls that
// write, but a media error on opening for reading.
INSTANTIATE_TEST_SUITE_P(
    Calls, HostErrors,
    testing::Values(
        HostErrorCase{"open existing ENOENT", HostCall::kOpenExisting, ENOENT, kFileNotFound},
        HostErrorCase{"find directory ENOENT", HostCall::kFindDirectory, ENOENT, kDiskNotReady},
        HostErrorCase{"find directory ENOTDIR", HostCall::kFindDirectory, ENOTDIR, kDiskNotReady},
        HostErrorCase{"create ENOENT", HostCall::kCreate, ENOENT, kDiskNotReady},
        HostErrorCase{"read ENOMEDIUM", HostCall::kRead, ENOMEDIUM, kDiskNotReady},
        HostErrorCase{"write ENXIO", HostCall::kWrite, ENXIO, kDiskNotReady},
        HostErrorCase{"open existing ENODEV", HostCall::kOpenExisting, ENODEV, kDiskNotReady},
        HostErrorCase{"write ENOSPC", HostCall::kWrite, ENOSPC, kDiskFull},
        HostErrorCase{"write EDQUOT", HostCall::kWrite, EDQUOT, kDiskFull},
        HostErrorCase{"create ENOSPC", HostCall::kCreate, ENOSPC, kTooManyFiles},
        HostErrorCase{"create EDQUOT", HostCall::kCreate, EDQUOT, kTooManyFiles},
        HostErrorCase{"create EMFILE", HostCall::kCreate, EMFILE, kTooManyFiles},
        HostErrorCase{"create ENFILE", HostCall::kCreate, ENFILE, kTooManyFiles},
        HostErrorCase{"create EROFS", HostCall::kCreate, EROFS, kDiskWriteProtect},
        HostErrorCase{"open for update EACCES", HostCall::kOpenForUpdate, EACCES,
                      kDiskWriteProtect},
        HostErrorCase{"write EPERM", HostCall::kWrite, EPERM, kDiskWriteProtect},
        HostErrorCase{"open existing EACCES", HostCall::kOpenExisting, EACCES, kDiskMediaError},
        HostErrorCase{"open existing EMFILE", HostCall::kOpenExisting, EMFILE, kDiskMediaError},
        HostErrorCase{"read EIO", HostCall::kRead, EIO, kDiskMediaError},
        HostErrorCase{"write EIO", HostCall::kWrite, EIO, kDiskMediaError},
        HostErrorCase{"read ENOSPC", HostCall::kRead, ENOSPC, kDiskMediaError},
        HostErrorCase{"sync ENOSPC", HostCall::kSync, ENOSPC, kDiskFull},
        HostErrorCase{"sync EDQUOT", HostCall::kSync, EDQUOT, kDiskFull},
        HostErrorCase{"sync EIO", HostCall::kSync, EIO, kDiskMediaError},
        HostErrorCase{"sync EROFS", HostCall::kSync, EROFS, kDiskWriteProtect},
        HostErrorCase{"sync ENOENT", HostCall::kSync, ENOENT, kDiskMediaError},
        HostErrorCase{"close ENOSPC", HostCall::kClose, ENOSPC, kDiskFull},
        HostErrorCase{"close EDQUOT", HostCall::kClose, EDQUOT, kDiskFull},
        HostErrorCase{"close EIO", HostCall::kClose, EIO, kDiskMediaError},
        HostErrorCase{"close ENXIO", HostCall::kClose, ENXIO, kDiskNotReady},
        HostErrorCase{"close EACCES", HostCall::kClose, EACCES, kDiskWriteProtect}),
    NamedByWhat());

}  // namespace
}  // namespace mergeloom
