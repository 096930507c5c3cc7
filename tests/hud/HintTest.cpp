#include "hud/Hint.h"
#include "support/GameWorld.h"

#include <string>

#include <gtest/gtest.h>

using game::Hint;
using testing_support::GameWorld;

namespace {
bool Shown(testing_support::TestWorld& w, const char* name) {
  platform::GameObject* o = w.engine.Find(name, true);
  return o && o->ActiveInHierarchy();
}

}  // namespace

TEST(HintTest, AFirstRunShowsTheControlsOfTheDeviceInUseUntilTheFirstTouchAndOnlyOnce) {
  struct Case {
    bool keyboard, pad;
    int control;
    const char* shown;
  };
  const Case kCases[] = {{false, false, 0, "hintZones"},
                         {false, false, 1, "hintSwipes"},
                         {true, false, 0, "hintKeys"},
                         {true, true, 1, "hintPad"}};
  for (const Case& c : kCases) {
    testing_support::TestWorld w;
    game::Info::control = static_cast<std::uint8_t>(c.control);
    w.backend.hasKeyboard = c.keyboard;
    if (c.pad) {
      platform::Script s;
      std::string error;
      platform::Script::Parse("pad plug\n", "test", s, error);
      w.backend.SetScript(s);
    }
    testing_support::StartGameScene(w, 540, 960, 1);
    EXPECT_TRUE(Shown(w, "hint")) << c.shown;
    for (const char* part : {"hintZones", "hintSwipes", "hintKeys", "hintPad"})
      EXPECT_EQ(Shown(w, part), std::string(part) == c.shown) << c.shown << " " << part;
    EXPECT_FALSE(w.prefs.HasKey(Hint::kShownKey));
    platform::Script s;
    std::string error;
    platform::Script::Parse("touch 0.1 0.5 2\n", "test", s, error);
    w.backend.SetScript(s);
    w.Frames(1);
    EXPECT_FALSE(Shown(w, "hint")) << "gone at the first touch";
    EXPECT_EQ(w.prefs.GetInt(Hint::kShownKey), 1);
    // The next run starts without it.
    w.engine.LoadScene(scenes::kGameScene);
    w.Frames(2);
    EXPECT_FALSE(Shown(w, "hint"));
  }
}

TEST(HintTest, WithoutInputItGoesAfterAFewSecondsOrWhenTheBallFalls) {
  {
    // The game clock standing still: the hint keeps its own (real) time.
    GameWorld w;
    w.engine.GetTime().timeScale = 0;
    w.Frames(static_cast<int>(Hint::kSeconds / 0.02f) - 5);
    EXPECT_TRUE(Shown(w, "hint"));
    w.Frames(10);
    EXPECT_FALSE(Shown(w, "hint"));
    EXPECT_TRUE(w.prefs.HasKey(Hint::kShownKey));
  }
  GameWorld w;
  w.map().routeFirst = 0;
  w.controller().Event(false);  // over a hole: the end screen comes
  w.Frames(1);
  EXPECT_FALSE(Shown(w, "hint"));
}
