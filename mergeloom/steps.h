#pragma once

#include <memory>
#include <type_traits>

namespace mergeloom {

class StepRef;

// What a step can be: anything called with no arguments (but not a StepRef itself).
template <typename F>
concept StepCallable = !std::is_same_v<std::remove_cvref_t<F>, StepRef> && std::is_invocable_v<F&>;

// A step handed to a StepRunner: a reference to a callable that outlives the call (the lambda
// written in the call does), taken without copying it or allocating. It converts implicitly so
// that `steps.run(line, [&] { ... })` reads as the step it runs.
class StepRef {
 public:
  template <StepCallable F>
  StepRef(F&& step) noexcept
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(step)))),
        call_([](void* object) { (*static_cast<std::remove_reference_t<F>*>(object))(); }) {}

  void operator()() const { call_(object_); }

 private:
  void* object_;
  void (*call_)(void*);
};

// The one place that runs a step of the run from line 1030 on. A step that fails throws
// DosError; the runner hands the error number and the step's line number to the error handler,
// which repeats the step (resume), re-enters the run at a prompt, or ends the program (the last
// two leave `run` by an exception of the run's own).
class StepRunner {
 public:
  virtual ~StepRunner() = default;
  virtual void run(int line_number, StepRef step) = 0;
  // Whether a step that cannot fail may be called directly instead of through run(), a speed
  // trick of the conversion's batches (where appends cannot fail): yes for a runner that only
  // catches failures; a runner that notes every step it runs says no.
  virtual bool passes_steps_that_cannot_fail() const { return false; }
};

// Runs each step once and lets its DosError through: for tests of the steps themselves.
class DirectSteps final : public StepRunner {
 public:
  void run(int, StepRef step) override { step(); }
  bool passes_steps_that_cannot_fail() const override { return true; }
};

}  // namespace mergeloom
