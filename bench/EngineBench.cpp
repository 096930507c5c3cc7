// Frames per second of the headless loop with a hundred objects that turn and move.
#include "platform/Engine.h"
#include "platform/Random.h"
#include "platform/headless/HeadlessBackend.h"
#include "scenes/DemoScene.h"

#include <benchmark/benchmark.h>

static void BM_HeadlessFrame100Objects(benchmark::State& state) {
  platform::HeadlessBackend backend(0.02f);
  platform::Engine engine(backend);
  platform::Random random(1);
  engine.SetRandom(&random);
  engine.RegisterScene(0, scenes::BuildDemoScene);
  engine.LoadScene(0);
  for (int i = 0; i < 10; ++i) engine.Frame();
  for (auto _ : state) engine.Frame();  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop idiom
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessFrame100Objects);
