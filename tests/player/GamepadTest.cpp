// A gamepad steers the ball like the arrow keys and space, on a desktop and
// on a phone where it is plugged in during the run.
#include "support/GameWorld.h"

#include "platform/Trace.h"

#include <gtest/gtest.h>

namespace {

using testing_support::Count;

struct PadRun {
  testing_support::TestWorld w;
  explicit PadRun(bool keyboard) {
    w.backend.hasKeyboard = keyboard;
    w.engine.GetTrace().OpenInMemory();
    game::Info::difficulty = 0;
    game::Info::control = 0;
    testing_support::StartGameScene(w, 540, 960, 1);
  }
  // What the script did to the ball: its turns and flips, in order.
  std::string Moves(const std::string& script, int frames) {
    platform::Script s;
    std::string error;
    EXPECT_TRUE(platform::Script::Parse(script, "pad.txt", s, error)) << error;
    w.backend.SetScript(s);
    const std::size_t from = w.engine.GetTrace().Captured().size();
    w.Frames(frames);
    const std::string trace = w.engine.GetTrace().Captured().substr(from);
    std::string moves;
    for (std::size_t p = trace.find("\"ev\":\""); p != std::string::npos; p = trace.find("\"ev\":\"", p + 1)) {
      const std::string ev = trace.substr(p + 6, trace.find('"', p + 6) - p - 6);
      if (ev == "turn") moves += trace.compare(trace.find("\"dir\":", p) + 6, 1, "-") == 0 ? "L" : "R";
      if (ev == "flip") moves += "F";
    }
    return moves;
  }
};

TEST(Gamepad, OnAPhoneAGamepadPluggedInDuringTheRunSteersAndStopsWhenPulledOut) {
  PadRun run(false);
  // No keyboard on a phone: the keys do nothing.
  EXPECT_EQ(run.Moves("key left 3\nwait 20\n", 23), "");
  EXPECT_EQ(run.Moves("pad plug\npad hold left 3\nwait 20\npad hold right 3\nwait 20\npad hold a 3\nwait 70\n", 120),
            "LRF");
  EXPECT_EQ(run.Moves("pad unplug\nkey right 3\nwait 20\n", 23), "");
  EXPECT_FALSE(run.w.backend.Failed()) << run.w.backend.Failure();
}

TEST(Gamepad, OnADesktopItSteersBesideTheKeyboard) {
  PadRun run(true);
  EXPECT_EQ(run.Moves("key left 3\nwait 20\npad plug\npad hold right 3\nwait 20\n", 46), "LR");
}

}  // namespace
