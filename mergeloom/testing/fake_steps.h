#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "dos_error.h"
#include "steps.h"

namespace mergeloom {

// Runs each step, notes the line of every step that failed and what it failed with, and either
// lets the failure through or, with `resume`, repeats the step until it succeeds (at most
// `max_repeats` times, then the failure goes through), as a resume after a dialog does.
class StepLog final : public StepRunner {
 public:
  struct Failure {
    int line;
    int number;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  explicit StepLog(bool resume = false, int max_repeats = 3)
      : resume_(resume), max_repeats_(max_repeats) {}

  void run(int line_number, StepRef step) override {
    lines_.push_back(line_number);
    for (int attempt = 0;; ++attempt) {
      try {
        step();
        return;
      } catch (const DosError& error) {
        failures_.push_back({line_number, error.number});
        if (!resume_ || attempt >= max_repeats_) throw;
      }
    }
  }

  const std::vector<int>& lines() const { return lines_; }
  const std::vector<Failure>& failures() const { return failures_; }

 private:
  bool resume_;
  int max_repeats_;
  std::vector<int> lines_;
  std::vector<Failure> failures_;
};

// Repeats a failed step until it succeeds, each time after `before_repeat` (the user's hand at
// the dialog, such as room made on the disk), and notes every failure.
class RepeatingSteps final : public StepRunner {
 public:
  explicit RepeatingSteps(std::function<void()> before_repeat)
      : before_repeat_(std::move(before_repeat)) {}

  void run(int line_number, StepRef step) override {
    for (;;) {
      try {
        step();
        return;
      } catch (const DosError& error) {
        failures_.push_back({line_number, error.number});
        before_repeat_();
      }
    }
  }

  const std::vector<StepLog::Failure>& failures() const { return failures_; }

 private:
  std::function<void()> before_repeat_;
  std::vector<StepLog::Failure> failures_;
};

}  // namespace mergeloom
