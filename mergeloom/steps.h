#pragma once

#include <functional>

namespace mergeloom {

// The one place that runs a step of the run from line 1030 on. A step that fails throws
// DosError; the runner hands the error number and the step's line number to the error handler,
// which repeats the step (resume), re-enters the run at a prompt, or ends the program (the last
// two leave `run` by an exception of the run's own).
class StepRunner {
 public:
  virtual ~StepRunner() = default;
  virtual void run(int line_number, const std::function<void()>& step) = 0;
};

// Runs each step once and lets its DosError through: for tests of the steps themselves.
class DirectSteps final : public StepRunner {
 public:
  void run(int, const std::function<void()>& step) override { step(); }
};

}  // namespace mergeloom
