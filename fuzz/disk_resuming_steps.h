#pragma once

// A step runner for the fuzz targets that resumes a step after a failure of the disk (as the
// dialogs do when the user puts the cause right and goes on) and lets every other failure
// through at once, so that a run whose disk fails once must end as the run whose disk never did.

#include "dos_error.h"
#include "steps.h"

namespace fuzz_support {

class DiskResumingSteps final : public mergeloom::StepRunner {
 public:
  void run(int line_number, mergeloom::StepRef step) override {
    last_line_ = line_number;
    for (int attempt = 0;; ++attempt) {
      try {
        step();
        return;
      } catch (const mergeloom::DosError& error) {
        if (!is_disk_failure(error.number) || attempt >= kMaxRepeats) throw;
      }
    }
  }
  int last_line() const { return last_line_; }

 private:
  static constexpr int kMaxRepeats = 3;
  static bool is_disk_failure(int number) {
    switch (number) {
      case mergeloom::kFileNotFound:
      case mergeloom::kDiskFull:
      case mergeloom::kTooManyFiles:
      case mergeloom::kDiskWriteProtect:
      case mergeloom::kDiskNotReady:
      case mergeloom::kDiskMediaError:
        return true;
      default:
        return false;
    }
  }
  int last_line_ = 0;
};

}  // namespace fuzz_support
