// Counts heap allocations while the headless loop runs in steady state.
#include "support/TestWorld.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> gAllocations{0};
std::atomic<bool> gCounting{false};
}  // namespace

void* operator new(std::size_t n) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Every form goes through malloc and free, so they match whatever the compiler pairs.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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
  w.Frames(10);
  gAllocations = 0;
  gCounting = true;
  w.Frames(200);
  gCounting = false;
  EXPECT_EQ(gAllocations.load(), 0);
  EXPECT_EQ(steps, 211);
}
