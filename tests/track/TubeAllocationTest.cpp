// A running tube allocates only when it recycles a ring. This file replaces
// the global operator new of test_track to count allocations.
#include "support/TubeRun.h"

#include <gtest/gtest.h>

#include "support/AllocationCount.h"

namespace {

TEST(TubeAllocation, FramesBetweenRecyclesAllocateNothing) {
  for (int d = 0; d < 3; ++d) {
    tubetest::TubeRun run(d, 5, tubetest::SolidFields);
    run.engine.GetTrace().Close();  // a run without a trace builds no events
    run.Frames(300);
    auto& tube = run.tube();
    int quiet = 0, recycles = 0;
    for (int i = 0; i < 3000; ++i) {
      run.controller().speed = 1.0f;
      const platform::ObjectId oldest = tube.Child(0).gameObject().Id();
      const long long before = testing_support::Allocations().load();
      run.engine.Frame();
      const long long used = testing_support::Allocations().load() - before;
      if (tube.Child(0).gameObject().Id() != oldest) {
        ++recycles;
        EXPECT_LE(used, 40) << "a recycle at difficulty " << d;
      } else {
        ++quiet;
        ASSERT_EQ(used, 0) << "frame " << i << " at difficulty " << d;
      }
    }
    EXPECT_GT(recycles, 200);
    EXPECT_GT(quiet, 2500);
  }
}

}  // namespace
