// A fixed loop that touches none of the game's code: the yardstick the
// guarded benchmarks are divided by (bench/guard), so a busy or slower
// machine moves both and the ratio stays. Float turns and sums over a small
// array, as a frame of the tube does, in about the time of one.
#include "platform/Math.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

void ReferenceLoop(benchmark::State& state) {
  std::array<platform::Vec3, 64> points{};
  for (std::size_t i = 0; i < points.size(); ++i)
    points[i] = {static_cast<float>(i) * 0.1f, 1.0f - static_cast<float>(i) * 0.01f, 0.5f};
  const platform::Quat turn = glm::angleAxis(0.01f, platform::Vec3(0, 0, 1));
  platform::Quat q(1, 0, 0, 0);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop idiom
    platform::Vec3 sum(0);
    for (int round = 0; round < 4; ++round) {
      q = glm::normalize(q * turn);
      for (const platform::Vec3& p : points) sum += q * p;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(ReferenceLoop);

}  // namespace
