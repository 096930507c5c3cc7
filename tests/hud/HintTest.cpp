#include "hud/Hint.h"
#include "support/GameWorld.h"

#include <gtest/gtest.h>

using game::Hint;
using testing_support::GameWorld;

namespace {
bool Shown(GameWorld& w, const char* name) {
  platform::GameObject* o = w.engine.Find(name, true);
  return o && o->ActiveInHierarchy();
}

}  // namespace

TEST(HintTest, AFirstRunShowsTheChosenSchemeUntilTheFirstTouchAndOnlyOnce) {
  for (int control : {0, 1}) {
    GameWorld w(0.02f, 2, control);
    w.Frames(1);
    EXPECT_TRUE(Shown(w, "hint")) << control;
    EXPECT_EQ(Shown(w, "hintZones"), control == 0);
    EXPECT_EQ(Shown(w, "hintSwipes"), control == 1);
    EXPECT_FALSE(w.prefs.HasKey(Hint::kShownKey));
    w.Hold(0.1f, 0.5f, 2);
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
