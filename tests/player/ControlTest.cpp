#include "player/Control.h"
#include "support/GameWorld.h"

#include <gtest/gtest.h>

using namespace game;
using testing_support::GameWorld;

namespace {
// The command the scheme issues for one frame of touch input, read from the trace.
std::string CommandFor(GameWorld& w, platform::Vec2 viewport, platform::TouchPhase phase) {
  platform::Input& in = w.engine.GetInput();
  const auto& s = w.engine.GetScreen();
  in.touchCount = 1;
  in.touches[0].position = {viewport.x * static_cast<float>(s.width), viewport.y * static_cast<float>(s.height)};
  in.touches[0].phase = phase;
  w.engine.GetTrace().ClearCaptured();
  w.controller().control->Update();
  in.touchCount = 0;
  const std::string& t = w.engine.GetTrace().Captured();
  if (t.find("\"dir\":-1") != std::string::npos) return "left";
  if (t.find("\"dir\":1") != std::string::npos) return "right";
  if (t.find("flip") != std::string::npos) return "flip";
  return "none";
}

void Idle(GameWorld& w) {
  w.player().moveBlock = false;
  w.controller().PlayerActionEnd();
}
}  // namespace

TEST(ControlTest, ScreenZones) {
  GameWorld w(0.02f, 2, 0);
  w.engine.SetScreenSize(10000, 100);  // fine enough for the zone edges
  w.engine.GetTrace().OpenInMemory();
  const struct {
    float x;
    const char* command;
  } cases[] = {{0.3399f, "left"}, {0.34f, "flip"}, {0.5f, "flip"}, {0.67f, "flip"}, {0.6701f, "right"}};
  for (auto c : cases) {
    Idle(w);
    EXPECT_EQ(CommandFor(w, {c.x, 0.5f}, platform::TouchPhase::Stationary), c.command) << c.x;
  }
}

TEST(ControlTest, Swipes) {
  GameWorld w(0.02f, 2, 1);
  // On a 1024-pixel square screen viewport coordinates and virtual units are exact,
  // so the tie |d.y| * 2 == |d.x| can be hit: 72 and 64 pixels are 135 and 67.5 units.
  w.engine.SetScreenSize(1024, 1024);
  w.engine.GetTrace().OpenInMemory();
  const struct {
    platform::Vec2 d;  // virtual units
    const char* command;
  } cases[] = {
      {{60, 90}, "flip"}, {{-90, 40}, "none"}, {{-120, 50}, "left"}, {{135, 67.5f}, "right"}, {{0, -150}, "none"}};
  for (auto c : cases) {
    Idle(w);
    EXPECT_EQ(CommandFor(w, {0.5f, 0.5f}, platform::TouchPhase::Began), "none");
    const platform::Vec2 to{0.5f + c.d.x / 1920.0f, 0.5f + c.d.y / 1080.0f};
    EXPECT_EQ(CommandFor(w, to, platform::TouchPhase::Moved), c.command) << c.d.x << "," << c.d.y;
  }
  // A swipe held past the threshold repeats once the player is idle again.
  Idle(w);
  CommandFor(w, {0.5f, 0.5f}, platform::TouchPhase::Began);
  EXPECT_EQ(CommandFor(w, {0.6f, 0.5f}, platform::TouchPhase::Stationary), "right");
  EXPECT_EQ(CommandFor(w, {0.6f, 0.5f}, platform::TouchPhase::Stationary), "none") << "dropped while turning";
  Idle(w);
  EXPECT_EQ(CommandFor(w, {0.6f, 0.5f}, platform::TouchPhase::Ended), "right");
}

TEST(ControlTest, KeysSteerInEveryScheme) {
  GameWorld w(0.02f, 2, 1);
  w.engine.GetTrace().OpenInMemory();
  w.backend.holdLeft = true;
  w.backend.holdRight = true;  // left wins
  w.Frames(1);
  EXPECT_NE(w.engine.GetTrace().Captured().find("\"dir\":-1"), std::string::npos);
  w.backend.holdLeft = w.backend.holdRight = false;
  w.backend.holdSpace = true;
  w.Frames(12);
  EXPECT_NE(w.engine.GetTrace().Captured().find("flip"), std::string::npos);
}
