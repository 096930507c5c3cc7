// Counts heap allocations while the headless loop runs in steady state.
#include "support/TestWorld.h"

#include <gtest/gtest.h>

#include "support/AllocationCount.h"

using namespace platform;

namespace {
class Spin : public ComponentOf<Spin> {
 public:
  void Update() override {
    const float dt = gameObject().engine().GetTime().deltaTime;
    transform().Rotate(kUp, 90 * dt);
    transform().Translate({0, 0, -dt}, Transform::Space::World);
  }
};

// The first step runs inside StartTask, so the count stands one ahead of the frames.
Task EveryFrame(int* n) {
  for (;;) {
    ++*n;
    co_await EndOfFrame{};
  }
}
}  // namespace

TEST(AllocationTest, SteadyStateFramesDoNotAllocate) {
  testing_support::TestWorld w;
  GameObject& root = w.engine.CreateObject("root");
  for (int i = 0; i < 100; ++i) w.engine.CreateObject("o", &root.transform()).AddComponent<Spin>();
  int steps = 0;
  w.engine.StartTask(*root.transform().Child(0).gameObject().GetComponent<Spin>(), EveryFrame(&steps));
  // Start hooks and other first-frame work happen in these ten frames, outside the measured 200.
  w.Frames(10);
  const long long before = testing_support::Allocations();
  w.Frames(200);
  EXPECT_EQ(testing_support::Allocations() - before, 0);
  // 1 step at the start plus 10 + 200 frame ends makes 211, so the task was running while
  // allocations were counted.
  EXPECT_EQ(steps, 211);
}
