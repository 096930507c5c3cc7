#include "platform/gles/SceneScaler.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using platform::gles::SceneScaler;

constexpr double kBudget = 1.0 / 60;

// A device's frame cost at a scale, in budgets: what does not grow with the
// pixels, the fill that does, and the pass that scales a smaller scene up.
struct Device {
  double fixed, fill, pass;
  double Cost(float scale) const { return fixed + fill * scale * scale + (scale < 1 ? pass : 0); }
};

struct Scales {
  std::vector<float> scales;  // the scale each frame was drawn at
  int Changes(std::size_t from) const {
    int n = 0;
    for (std::size_t i = from + 1; i < scales.size(); ++i) n += scales[i] != scales[i - 1];
    return n;
  }
  double ShareAtFull(std::size_t from) const {
    int n = 0;
    for (std::size_t i = from; i < scales.size(); ++i) n += scales[i] >= 1;
    return static_cast<double>(n) / static_cast<double>(scales.size() - from);
  }
};

Scales Play(int frames, const std::function<double(int frame, float scale)>& costInBudgets) {
  SceneScaler scaler;
  Scales run;
  float scale = scaler.Scale();
  for (int f = 0; f < frames; ++f) {
    run.scales.push_back(scale);
    scale = scaler.Frame(costInBudgets(f, scale) * kBudget, kBudget);
  }
  return run;
}

TEST(SceneScalerTest, SettlesUnderTheBudgetAndStaysThere) {
  struct Case {
    const char* name;
    Device device;
  };
  const Case cases[] = {
      {"twice the budget, all fill", {0.1, 1.9, 0.15}},
      {"a little over", {0.2, 0.9, 0.1}},
      {"a big window on a small device", {0.2, 2.6, 0.15}},
  };
  for (const Case& c : cases) {
    const Scales run = Play(1800, [&](int, float s) { return c.device.Cost(s); });
    const float last = run.scales.back();
    EXPECT_LT(last, 1.0f) << c.name;
    EXPECT_LT(c.device.Cost(last), 0.92) << c.name << ": settled at " << last;
    EXPECT_GT(c.device.Cost(last + SceneScaler::kStep), 0.8 * 0.8) << c.name << ": no lower than it needs, at " << last;
    EXPECT_LE(run.Changes(900), 1) << c.name << ": hunting";
  }
}

TEST(SceneScalerTest, FastFramesAndLoneSlowOnesKeepFullSize) {
  // Every tenth frame five budgets long (a scene load, glyphs made): not the frame rate.
  const Scales run = Play(1200, [](int f, float s) { return f % 10 == 0 ? 5.0 : Device{0.1, 0.5, 0.1}.Cost(s); });
  EXPECT_EQ(run.Changes(0), 0);
  EXPECT_EQ(run.scales.back(), 1.0f);
}

TEST(SceneScalerTest, RisesBackToFullSizeWhenFramesGetFastAgain) {
  // Another program takes the processors for the first ten seconds.
  const Scales run = Play(2400, [](int f, float s) { return Device{0.1, f < 600 ? 1.8 : 0.55, 0.1}.Cost(s); });
  EXPECT_LT(run.scales[599], 0.9f);
  EXPECT_EQ(run.scales.back(), 1.0f);
  EXPECT_GT(run.ShareAtFull(1800), 0.99);
}

TEST(SceneScalerTest, GoesBackToFullSizeWhereScalingUpCostsMoreThanItSaves) {
  // The scaling pass alone is over the budget: every smaller scene is slower.
  const Scales run = Play(3600, [](int, float s) { return Device{0.3, 0.9, 1.0}.Cost(s); });
  EXPECT_GT(run.ShareAtFull(0), 0.85) << "tries now and then, waiting longer each time";
  EXPECT_EQ(run.scales.back(), 1.0f);
}

TEST(SceneScalerTest, StopsAtItsLowestWhenEvenThatIsSlow) {
  const Scales run = Play(1800, [](int, float s) { return Device{0.5, 4.0, 0.2}.Cost(s); });
  EXPECT_EQ(run.scales.back(), SceneScaler::kLowest);
  EXPECT_LE(run.Changes(600), 0);
}

TEST(SceneScalerTest, NoBudgetOrNoMeasureLeavesTheScale) {
  SceneScaler scaler;
  for (int f = 0; f < 100; ++f) {
    EXPECT_EQ(scaler.Frame(1.0, 0), 1.0f);
    EXPECT_EQ(scaler.Frame(-1, kBudget), 1.0f);
  }
}

}  // namespace
