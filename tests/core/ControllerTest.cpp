/*
 * Builds a started game world for nearly all of its tests, then drives the controller directly and
 * reads back its fields, the interface texts and the in-memory trace. Run start comes first: it
 * builds the control scheme and picks the palette, and later checks lean on its start position 1.
 * The middle tests cover position masks, the order of the survival check and colour scoring; the
 * last ones follow a death through saving, sinking and frozen turns. Difficulty, best scores, the
 * death flag and the death clock are statics shared by all worlds, so the tests set what they
 * depend on before acting.
 */
#include "player/Control.h"
#include "player/PlayerAction.h"
#include "support/GameWorld.h"

#include <gtest/gtest.h>

#include <typeinfo>

using namespace game;
using testing_support::Count;
using testing_support::GameWorld;

namespace {

// The palette holds a single material, so the name of its front entry is enough to tell which
// palette was picked.
PalettePtr OnePalette(const char* name) {
  return std::make_shared<Palette>(Palette{platform::MakeMaterial(name, platform::kWhite)});
}
}  // namespace

TEST(ControllerTest, RunStartBuildsTheSchemeAndPicksThePalette) {
  // Control 5 shows that the gesture scheme is the fallback for a value other than 0, not a match
  // on 1 alone.
  for (int control : {0, 1, 5}) {
    GameWorld w(0.02f, 2, control);
    const Control& scheme = *w.controller().control;
    EXPECT_EQ(typeid(scheme) == typeid(Touch), control == 0) << control;
    EXPECT_EQ(typeid(scheme) == typeid(Gests), control != 0) << control;
    EXPECT_EQ(w.controller().playerAction, Controller::Slot::Empty);
    EXPECT_EQ(Controller::death, false);
    EXPECT_EQ(w.controller().playerPosition, 1);
  }
  // The palette follows the difficulty; one outside the table keeps the last run's.
  GameWorld w;
  Stock& stock = *w.controller().stock.Get();
  stock.colorMaterialsEasy = OnePalette("easy");
  stock.colorMaterialsMedium = OnePalette("medium");
  stock.colorMaterialsHard = OnePalette("hard");
  // The order matters: 7 comes right after 0, so the "easy" expected for it can only be what the
  // run before left behind. Placed first, it would be compared with whatever palette an earlier
  // run had picked.
  for (int d : {1, 2, 0, 7}) {
    Info::difficulty = static_cast<std::uint8_t>(d);
    w.controller().Beginning();
    EXPECT_EQ(Stock::colorMaterialsPossible->front()->name, d == 1 ? "medium" : d == 2 ? "hard" : "easy") << d;
  }
  // The field is static and outlives this world; without this line the 7 would stay in it.
  Info::difficulty = 2;
}

TEST(ControllerTest, FieldOfViewFollowsTheOrientation) {
  for (auto [code, fov] : {std::pair{1, 70.0f}, std::pair{3, 60.0f}}) {
    testing_support::TestWorld w;
    testing_support::StartGameScene(w, 540, 960, code);
    for (platform::Camera* c : w.engine.Cameras()) EXPECT_EQ(c->fieldOfView, fov) << code;
  }
}

TEST(ControllerTest, MaskTurnsAndRollsToPositions) {
  GameWorld w;
  Controller& c = w.controller();
  // A position is one bit out of eight. Direction 1 moves to the next lower bit and -1 to the next
  // higher one, and both ends wrap: 1 goes to 128 and 128 back to 1.
  const struct {
    std::uint8_t from;
    std::int8_t dir;
    std::uint8_t to;
  } steps[] = {{1, 1, 128}, {128, -1, 1}, {16, 1, 8}, {16, -1, 32}};
  for (auto s : steps) {
    c.playerPosition = s.from;
    c.PlayerPositionChange(s.dir);
    EXPECT_EQ(c.playerPosition, s.to) << int(s.from) << " " << int(s.dir);
  }
  // Bit n stands for n eighths of a turn counted backwards from 360 degrees. A roll of 315 is 45
  // short of a full turn, so bit 1 and mask 2; 180 is bit 4, mask 16. A roll just below 360 must
  // wrap to mask 1 and not run past the eighth bit, and the halfway roll 22.5 already counts as
  // 128.
  const struct {
    float roll;
    std::uint8_t mask;
  } rolls[] = {{0, 1},      {0.4f, 1},    {44.6f, 128}, {45.4f, 128}, {315, 2}, {180, 16},
               {359.6f, 1}, {22.5f, 128}, {270.5f, 4},  {269.5f, 4}};  // 270.5 rounds to even 270: position 2
  for (auto r : rolls) {
    w.frame().SetEulerAngles({0, 0, r.roll});
    // The overload without an argument takes the position from the frame's roll, so the frame has
    // to be turned first.
    c.PlayerPositionChange();
    EXPECT_EQ(c.playerPosition, r.mask) << r.roll;
  }
}

TEST(ControllerTest, SurvivalCheckTakesItsStepsInOrder) {
  // Gives fixed answers and counts the calls to Collide, so the table can prove that an early exit
  // never consulted the special.
  struct Always : Special {
    bool always, collides;
    int calls = 0;
    Always(bool a, bool c) : always(a), collides(c) {}
    bool AlwaysCollide() override { return always; }
    bool Collide(std::uint8_t, std::array<std::uint8_t, 3>&) override {
      ++calls;
      return collides;
    }
  };
  // The rows follow the order of the decision. Unless the special always collides, a ball in the
  // air passes first, then one on a curve with less than 0.2 to go: 0.19 is "near-end", 0.2 is
  // not, and 0.1 off a curve is not either. Next the special is asked, and only if it declines
  // does the route decide: 1 holds the ball's start position 1, while 2 does not and means death.
  const struct {
    bool always, collides, inAir;
    bool curve;
    float toEnd;
    std::uint8_t route;
    const char* result;
    int calls;
  } cases[] = {
      {false, false, true, false, 0.5f, 0, "air", 0},
      {false, false, false, true, 0.19f, 0, "near-end", 0},
      {false, false, false, true, 0.2f, 1, "floor", 1},
      {false, false, false, false, 0.1f, 1, "floor", 1},
      {false, true, false, false, 0.5f, 0, "special", 1},
      {true, true, true, true, 0.0f, 0, "special", 1},  // a finish is judged in the air and near the end
      {false, false, false, false, 0.5f, 2, "death", 1},
  };
  for (const auto& k : cases) {
    GameWorld w;
    w.engine.GetTrace().OpenInMemory();
    auto special = std::make_shared<Always>(k.always, k.collides);
    w.map().special = special;
    w.map().fieldToEnd = k.toEnd;
    w.map().routeFirst = k.route;
    w.player().move = k.inAir;
    w.controller().Event(k.curve);
    EXPECT_NE(w.engine.GetTrace().Captured().find(std::string("\"result\":\"") + k.result + "\""), std::string::npos)
        << k.result << ": " << w.engine.GetTrace().Captured();
    EXPECT_EQ(special->calls, k.calls) << k.result;
    EXPECT_EQ(Controller::death, std::string(k.result) == "death");
    // Once over, a second check in the same frame does nothing.
    if (Controller::death) {
      w.controller().Event(false);
      EXPECT_EQ(Count(w.engine.GetTrace().Captured(), "\"over\""), 1);
    }
  }
}

TEST(ControllerTest, MatchingColourGivesTheBonusAndRaisesTheSpeed) {
  // Rows are difficulties and columns are successive matches within one run. The bonus grows with
  // each match, so the three calls must share one controller and the score is compared with its
  // value just before the call.
  const int expected[3][3] = {{168, 186, 204}, {468, 517, 567}, {768, 847, 930}};
  for (int d = 0; d < 3; ++d) {
    GameWorld w(0.02f, d);
    w.engine.GetTrace().OpenInMemory();
    Controller& c = w.controller();
    const char* speeds[] = {"1.05", "1.1", "1.15"};
    for (int i = 0; i < 3; ++i) {
      const int before = c.score;
      c.ScoreColor(w.player().material->color);
      EXPECT_EQ(c.score - before, expected[d][i]) << d << " " << i;
      EXPECT_EQ(w.ui().communique.Get()->text, std::string("Boost: x") + speeds[i]);
    }
    EXPECT_EQ(w.ui().scoreText.Get()->text, std::to_string(c.score));
    const float speed = c.speed;
    // A colour unlike the ball's reports "Bad" and must leave the speed already gained untouched.
    c.ScoreColor({0.1f, 0.2f, 0.3f, 1});
    EXPECT_EQ(w.ui().communique.Get()->text, "Bad");
    EXPECT_EQ(c.speed, speed);
  }
  // A whole number prints without a decimal point, and 1.1f prints as "1.1" rather than with the
  // digits of its inexact float value.
  EXPECT_EQ(Controller::ShortestDecimal(2.0f), "2");
  EXPECT_EQ(Controller::ShortestDecimal(1.1f), "1.1");
}

TEST(ControllerTest, DeathStoresTheBestFirstSinksTheBallAndEndsAtOne) {
  GameWorld w(0.02f, 1);
  w.engine.GetTrace().OpenInMemory();
  w.prefs.SetInt("Score1", 40);
  // The best score lives both in the preferences and in this array, so both start at 40 and both
  // must read 57 after the death.
  Info::scoresBest[1] = 40;
  Controller& c = w.controller();
  c.score = 57;
  w.map().routeFirst = 0;
  const float ballY = w.player().model.Get()->Position().y;
  w.controller().Event(false);  // over a hole: death
  EXPECT_TRUE(Controller::death);
  EXPECT_EQ(Controller::t, 0.0f);
  EXPECT_EQ(w.prefs.GetInt("Score1"), 57);
  EXPECT_EQ(Info::scoresBest[1], 57);
  EXPECT_EQ(w.ui().menuScore.Get()->text, "57");
  EXPECT_EQ(w.ui().menuScoreBest.Get()->text, "Best: 57");
  EXPECT_FALSE(w.ui().main.Get()->gameObject().ActiveSelf());
  EXPECT_TRUE(w.ui().menu.Get()->gameObject().ActiveSelf());
  EXPECT_EQ(w.player().model.Get()->gameObject().Layer(), 0);
  const std::string& trace = w.engine.GetTrace().Captured();
  // Positions in the trace give the order of events: the best score is written before the death is
  // reported.
  EXPECT_LT(trace.find("\"ev\":\"prefs\""), trace.find("\"ev\":\"death\"")) << trace;
  const auto spin = w.player().model.Get()->Rotation();
  w.Frames(25);
  // 25 frames of 0.02 s make 0.5, and the menu's alpha follows the same clock.
  EXPECT_NEAR(Controller::t, 0.5f, 1e-4f);
  EXPECT_NEAR(w.ui().menu.Get()->alpha, 0.5f, 1e-4f);
  EXPECT_LT(w.player().model.Get()->Position().y, ballY - 0.4f) << "sinks at speed units per second";
  EXPECT_NE(w.player().model.Get()->Rotation(), spin) << "keeps spinning";
  w.Frames(30);
  EXPECT_GE(Controller::t, 1.0f);
  // The 55 frames since the death would make 1.1 s, but the clock stops at the first step that
  // reaches 1. It can overshoot by about one frame, and the controller then has no task left.
  EXPECT_LT(Controller::t, 1.03f);
  EXPECT_EQ(w.engine.TaskCount(c), 0u);

  // Equal to the stored best: nothing is written.
  GameWorld w2(0.02f, 1);
  w2.prefs.SetInt("Score1", 40);
  Info::scoresBest[1] = 40;
  w2.controller().score = 40;
  // With no bit set in the route there is no floor under any position, so the check that follows
  // ends the run.
  w2.map().routeFirst = 0;
  w2.engine.GetTrace().OpenInMemory();
  w2.controller().Event(false);
  EXPECT_EQ(w2.engine.GetTrace().Captured().find("prefs"), std::string::npos);
  EXPECT_EQ(w2.ui().menuScoreBest.Get()->text, "Best: 40");
}

TEST(ControllerTest, AfterDeathOnlyTheSpinRuns) {
  GameWorld w;
  w.Hold(0.1f, 0.5f, 200);
  w.Frames(3);  // a turn is running
  ASSERT_TRUE(w.player().moveBlock);
  w.map().routeFirst = 0;
  w.map().special = std::make_shared<Special>();
  w.controller().Event(false);
  ASSERT_TRUE(Controller::death);
  // Taken after the death and in mid-turn, so an unchanged roll 20 frames later proves the turn
  // stopped where it was. The slot and the move block are not cleared either.
  const float roll = w.Roll();
  const Controller::Slot action = w.controller().playerAction;
  EXPECT_EQ(action, Controller::Slot::Turning);
  w.Frames(20);
  EXPECT_EQ(w.Roll(), roll) << "the turn stays frozen";
  EXPECT_EQ(w.controller().playerAction, action);
  EXPECT_TRUE(w.player().moveBlock);
}

// The action slot and the control scheme hold handles to the player, not
// pointers: once the player's object is gone, following them is a contained
// failure that names it, and the frames go on.
TEST(ControllerTest, APlayerDestroyedMidTurnFailsLoudlyInsteadOfBeingReadAfterItIsFreed) {
  GameWorld w;
  w.engine.GetTrace().OpenInMemory();
  w.Hold(0.1f, 0.5f, 3);
  w.Frames(3);  // a turn is running
  // The turn must be under way when the player goes, since it is the running action that follows
  // the handle on the next frames.
  ASSERT_EQ(w.controller().playerAction, Controller::Slot::Turning);
  w.engine.Destroy(w.player().gameObject());
  w.Frames(3);
  EXPECT_GE(w.engine.ErrorCount(), 1);
  EXPECT_NE(w.engine.GetTrace().Captured().find("a reference to 'Player' was followed after it was destroyed"),
            std::string::npos)
      << w.engine.GetTrace().Captured();
}
