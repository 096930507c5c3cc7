#include "platform/gles/Sharpness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

using platform::gles::Sharpness;

constexpr double kPeriod = 1000.0 / 60;

// A page on a phone: what a frame keeps its thread busy (ms) at a ratio and
// scene scale; the screen's refresh then lets a frame start only on a period.
using Device = std::function<double(double seconds, double ratio, double scene)>;

struct Frames {
  std::vector<double> seconds, ratios, scenes, intervals;
  // The share of frames from `from` seconds on that came over 1.5 periods after the one before.
  double LateShare(double from) const {
    int n = 0, late = 0;
    for (std::size_t i = 0; i < seconds.size(); ++i)
      if (seconds[i] >= from) {
        ++n;
        late += intervals[i] > 1.5 * kPeriod;
      }
    return n ? static_cast<double>(late) / n : 0;
  }
  int Changes(double from) const {
    int n = 0;
    for (std::size_t i = 1; i < seconds.size(); ++i)
      n += seconds[i] >= from && (ratios[i] != ratios[i - 1] || scenes[i] != scenes[i - 1]);
    return n;
  }
};

Frames Play(double seconds, const Device& device, Sharpness::Limits limits = {}, double startScene = 1) {
  Sharpness sharp;
  sharp.Start(limits.cap, startScene);
  Frames run;
  double now = 0;
  while (now < seconds * 1000) {
    const double busy = device(now / 1000, sharp.Ratio(), sharp.SceneScale());
    const double interval = std::max(1.0, std::ceil(busy / kPeriod - 1e-9)) * kPeriod;
    now += interval;
    run.seconds.push_back(now / 1000);
    run.ratios.push_back(sharp.Ratio());
    run.scenes.push_back(sharp.SceneScale());
    run.intervals.push_back(interval);
    sharp.Frame(now, interval, busy, kPeriod, limits);
  }
  return run;
}

// What grows with the pixels of the canvas and of the scene, and what does not.
Device Phone(double fixed, double canvasFill, double sceneFill) {
  return [=](double, double ratio, double scene) {
    return fixed + canvasFill * ratio * ratio + sceneFill * ratio * ratio * scene * scene;
  };
}

TEST(SharpnessTest, FallsAfterASecondOfLateFramesAndNeverBelowTheFloor) {
  struct Case {
    const char* name;
    Sharpness::Limits limits;
    double endRatio, lowestScene;
  };
  const Case cases[] = {
      {"the ratio, then the scene", {1, 2, true}, 1, Sharpness::kLowestScene},
      {"a held scene", {1, 2, false}, 1, 1},
      {"a screen under the floor", {1, 0.75, true}, 0.75, Sharpness::kLowestScene},
  };
  // Far too slow at any size.
  const Device hopeless = Phone(40, 40, 40);
  for (const Case& c : cases) {
    const Frames run = Play(20, hopeless, c.limits);
    for (std::size_t i = 0; i < run.seconds.size() && run.seconds[i] < 1.0; ++i)
      ASSERT_EQ(run.ratios[i], c.limits.cap) << c.name << ": fell before a second of late frames";
    EXPECT_EQ(run.ratios.back(), c.endRatio) << c.name;
    EXPECT_EQ(run.scenes.back(), c.lowestScene) << c.name;
    EXPECT_GE(*std::min_element(run.ratios.begin(), run.ratios.end()), c.endRatio) << c.name;
  }
}

TEST(SharpnessTest, ComesBackOnceFramesAreCheapSceneFirstAndNoHigherThanTheCap) {
  // Something else takes the phone for five seconds.
  const Device phone = [](double s, double ratio, double scene) {
    return s < 5 ? 45.0 : Phone(1, 0.5, 1)(s, ratio, scene);
  };
  const Frames run = Play(60, phone, {1, 2, true});
  std::size_t back = 0;
  while (back < run.seconds.size() && run.seconds[back] < 5) ++back;
  EXPECT_EQ(run.ratios[back], 1);
  EXPECT_LT(run.scenes[back], 1);
  EXPECT_EQ(run.ratios.back(), 2);
  EXPECT_EQ(run.scenes.back(), 1);
  EXPECT_LE(*std::max_element(run.ratios.begin(), run.ratios.end()), 2);
  // Three seconds of cheap frames at the least before the first rise.
  for (std::size_t i = back; i < run.seconds.size() && run.seconds[i] < 5 + Sharpness::kRiseAfterMs / 1000; ++i)
    ASSERT_EQ(run.scenes[i], run.scenes[back]) << "rose at " << run.seconds[i] << " s";
  // The scene is whole again before the ratio rises.
  for (std::size_t i = back; i < run.seconds.size(); ++i) {
    if (run.ratios[i] > 1) {
      ASSERT_EQ(run.scenes[i], 1) << run.seconds[i] << " s";
    }
  }
}

TEST(SharpnessTest, AFrameWhoseDrawingTheBrowserWaitsOnIsNotCheap) {
  // Our own code takes 2 ms a frame; the browser's copy of the canvas and its
  // drawing keep the thread far longer, growing with the scene's pixels: on
  // time at half the scene, late at two thirds. Rising on our own code's
  // cost alone went up and down all the time, each swing a second of late frames.
  const Device phone = [](double, double, double scene) { return 4 + 40 * scene * scene; };
  const Frames run = Play(60, phone, {1, 1, true});
  EXPECT_LE(run.Changes(10), 0) << "scene at the end " << run.scenes.back();
  EXPECT_LT(run.LateShare(10), 0.01);
  EXPECT_GE(run.scenes.back(), Sharpness::kLowestScene);
}

TEST(SharpnessTest, SettledFramesAreLeftOut) {
  Sharpness sharp;
  sharp.Start(2, 1);
  const Sharpness::Limits limits{1, 2, true};
  double now = 0;
  // A scene load: the frames it slows are left out, however many seconds they last.
  for (int f = 0; f < 400; ++f) {
    sharp.Settle(2);
    now += 100;
    EXPECT_FALSE(sharp.Frame(now, 100, 100, kPeriod, limits));
  }
  EXPECT_EQ(sharp.Ratio(), 2);
  // Nonsense (a clock gone back, no target rate) changes nothing either.
  EXPECT_FALSE(sharp.Frame(now, -5, 3, kPeriod, limits));
  EXPECT_FALSE(sharp.Frame(now, 5, 3, 0, limits));
}

}  // namespace
