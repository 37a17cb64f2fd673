#include "steps.h"

#include <gtest/gtest.h>

namespace mergeloom {
namespace {

// The runner calls the very callable written in the call, not a copy: a resumed step sees what
// its earlier attempts changed, here the count of a mutable lambda's own member.
TEST(StepRef, CallsTheCallableItRefersToWithoutCopyingIt) {
  int seen = 0;
  auto step = [count = 0, &seen]() mutable { seen = ++count; };
  const StepRef ref(step);
  ref();
  ref();
  step();
  EXPECT_EQ(seen, 3);
}

TEST(StepRef, ADirectRunnerRunsAStepWrittenInTheCall) {
  int runs = 0;
  DirectSteps steps;
  steps.run(1, [&] { ++runs; });
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace mergeloom
