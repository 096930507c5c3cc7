// The tube's frame cost: the steady state of a full tube, and a simulated
// hour of play with the autoplayer at every difficulty.
//
// This file replaces the global operator new of gyro_bench to count
// allocations; no other benchmark file may replace it.
#include "bot/BotBackend.h"
#include "core/Controller.h"
#include "core/Info.h"
#include "scenes/GameScene.h"
#include "scenes/Scenes.h"
#include "track/Map.h"
#include "track/Stock.h"

#include "platform/Engine.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/headless/HeadlessBackend.h"

#include <benchmark/benchmark.h>

#include "support/AllocationCount.h"

namespace {

struct Game {
  Game(int difficulty, bool bot, bool solid)
      : botBackend(backend), engine(bot ? static_cast<platform::Backend&>(botBackend) : backend), random(7) {
    engine.SetRandom(&random);
    engine.SetPreferences(&prefs);
    game::Info::difficulty = static_cast<std::uint8_t>(difficulty);
    game::Info::control = 0;
    engine.RegisterScene(scenes::kGameScene, [solid](platform::Engine& e) {
      scenes::BuildGameScene(e);
      // Every field solid: the ball never falls, the tube runs for ever.
      if (solid)
        for (auto& mask : e.Find("Stock")->GetComponent<game::Stock>()->fieldsInfo) mask = 15;
    });
    engine.LoadScene(scenes::kGameScene);
    engine.Frame();
  }
  platform::HeadlessBackend backend{0.02f};
  bot::BotBackend botBackend;
  platform::Engine engine;
  platform::Random random;
  platform::Preferences prefs = platform::Preferences::InMemory();  // never the player's store
};

// One frame of a run in full swing: 28 fields moving, a recycle every 14 frames.
void TubeFrame(benchmark::State& state) {
  Game g(static_cast<int>(state.range(0)), false, true);
  for (int i = 0; i < 2000; ++i) g.engine.Frame();  // past the start, into the cycles
  auto* controller = g.engine.Find("Controller")->GetComponent<game::Controller>();
  platform::Transform& tube = g.engine.Find("Tube")->transform();
  long long frames = 0, quiet = 0, quietAllocations = 0, recycles = 0, recycleAllocations = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop idiom
    // Held at speed 1: a finish ring met by chance would speed the tube up.
    controller->speed = 1.0f;
    const platform::ObjectId oldest = tube.Child(0).gameObject().Id();
    const long long a = testing_support::Allocations().load();
    g.engine.Frame();
    const long long used = testing_support::Allocations().load() - a;
    // A recycled ring is gone by the end of its frame.
    if (tube.Child(0).gameObject().Id() != oldest) {
      ++recycles;
      recycleAllocations += used;
    } else {
      ++quiet;
      quietAllocations += used;
    }
    ++frames;
  }
  state.counters["allocs_per_quiet_frame"] =
      quiet ? static_cast<double>(quietAllocations) / static_cast<double>(quiet) : 0;
  state.counters["allocs_per_recycle"] =
      recycles ? static_cast<double>(recycleAllocations) / static_cast<double>(recycles) : 0;
  state.counters["frames_per_recycle"] = recycles ? static_cast<double>(frames) / static_cast<double>(recycles) : 0;
}
BENCHMARK(TubeFrame)->Arg(0)->Arg(2);

// An hour at 50 frames per second with the autoplayer steering, dying and
// pressing Continue, as the soak run plays it.
void HourWithBot(benchmark::State& state) {
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop idiom
    Game g(static_cast<int>(state.range(0)), true, false);
    for (int i = 0; i < 180000; ++i) g.engine.Frame();
    state.counters["plans"] = static_cast<double>(g.botBackend.bot.Plans());
    state.counters["moves"] = static_cast<double>(g.botBackend.bot.Commands());
    state.counters["errors"] = g.engine.ErrorCount();
  }
}
BENCHMARK(HourWithBot)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
