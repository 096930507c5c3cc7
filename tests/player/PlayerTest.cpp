/*
 * Runs the ball's two actions frame by frame and checks when each one blocks input, moves the ball
 * to another tile and lets go again. A turn takes 0.2 s and a flip blocks for a full second; both
 * start through the Player, advance with the world's frames and report to the trace. Unless a test
 * passes its own step, a frame is 0.02 s, so frame counts here stand for exact times.
 */
#include "player/Control.h"
#include "player/PlayerGravity.h"
#include "player/PlayerTurning.h"
#include "support/GameWorld.h"

#include <gtest/gtest.h>

using namespace game;
using testing_support::Count;
using testing_support::GameWorld;

TEST(PlayerTest, RunStartClonesTheSkinUnderTheBallParentWithItsOwnMaterial) {
  GameWorld w;
  Player& p = w.player();
  ASSERT_TRUE(p.model);
  EXPECT_EQ(p.model.Get()->Parent(), p.modelParent.Get());
  EXPECT_EQ(p.model.Get()->localPosition, platform::Vec3(0, 0.5f, 0));
  EXPECT_EQ(p.model.Get()->gameObject().Name(), Info::skin.Get()->Name());
  // The ball is dyed during a run, so sharing the skin's material would dye the skin as well.
  EXPECT_NE(p.material, Info::skin.Get()->GetComponent<platform::MeshRenderer>()->SharedMaterial());
  EXPECT_FLOAT_EQ(p.turning->b, 0.2f);
  EXPECT_FLOAT_EQ(p.gravity->b, 1.0f);
  // Ball on the tube's floor, frame on the axis, the flip mirrors it through the origin.
  EXPECT_NEAR(p.model.Get()->Position().y, -0.75f, 1e-6f);
  EXPECT_EQ(w.frame().Position(), platform::Vec3(0, 0, 0));
}

TEST(PlayerTest, TurnChecksOnceAtSeventyPercentAndEnds) {
  GameWorld w;
  w.engine.GetTrace().OpenInMemory();
  w.player().Turn(1);
  EXPECT_TRUE(w.player().moveBlock);
  w.player().Turn(-1);  // dropped while the turn runs
  EXPECT_EQ(w.player().turning->direction, 1);
  w.Frames(7);  // 0.14 s: not yet past 70 percent
  EXPECT_EQ(w.controller().playerPosition, 1);
  w.Frames(1);
  // The position is one bit out of eight, one for each 45 degrees. Direction 1 shifts it down and
  // wraps from 1 to 128, direction -1 gives 2, and a flip goes four places to 16.
  EXPECT_EQ(w.controller().playerPosition, 128);
  w.Frames(3);
  EXPECT_FALSE(w.player().moveBlock);
  EXPECT_NEAR(w.Roll(), 45, 1e-3f);
  EXPECT_EQ(Count(w.engine.GetTrace().Captured(), "\"check\",\"curve\":true"), 1);
  // A quaternion and its negative are the same rotation, hence the absolute value.
  EXPECT_NEAR(glm::abs(glm::dot(w.camera().Rotation(), w.frame().Rotation())), 1.0f, 1e-6f);
}

// One step of 0.25 s jumps over both the check at 0.14 s and the end at 0.2 s, and the check must
// be neither lost nor doubled.
TEST(PlayerTest, ATurnInsideOneLongFrameStillChecksOnce) {
  GameWorld w(0.25f);
  w.engine.GetTrace().OpenInMemory();
  w.player().Turn(-1);
  w.Frames(1);
  EXPECT_FALSE(w.player().moveBlock);
  EXPECT_EQ(w.controller().playerPosition, 2);
  EXPECT_EQ(Count(w.engine.GetTrace().Captured(), "\"check\",\"curve\":true"), 1);
  EXPECT_NEAR(w.Roll(), 315, 1e-3f);
}

TEST(PlayerTest, FlipIsInTheAirForAQuarterSecondAndLandsOpposite) {
  GameWorld w;
  w.engine.GetTrace().OpenInMemory();
  const platform::Vec3 start = w.player().model.Get()->Position();
  w.player().Gravity();
  EXPECT_TRUE(w.player().move);
  w.Frames(12);  // 0.24 s
  EXPECT_TRUE(w.player().move);
  EXPECT_EQ(Count(w.engine.GetTrace().Captured(), "\"check\""), 0);
  w.Frames(1);  // 0.26 s: landed
  EXPECT_FALSE(w.player().move);
  // Landing clears move, but moveBlock stays until the full second has passed, so a new command
  // would still be dropped.
  EXPECT_TRUE(w.player().moveBlock);
  EXPECT_EQ(w.controller().playerPosition, 16);
  EXPECT_EQ(Count(w.engine.GetTrace().Captured(), "\"check\",\"curve\":true"), 1);
  EXPECT_NEAR(w.Roll(), 180, 1e-3f);
  const platform::Vec3 landed = w.player().model.Get()->Position();
  EXPECT_NEAR(landed.y, -start.y, 1e-5f);
  w.Frames(38);  // to 1.02 s
  EXPECT_FALSE(w.player().moveBlock);
  EXPECT_NEAR(glm::abs(glm::dot(w.camera().Rotation(), w.frame().Rotation())), 1.0f, 1e-5f);
}

TEST(PlayerTest, TurnsLeaveTheBallParentAsItWas) {
  GameWorld w;
  const platform::Quat before = w.player().modelParent.Get()->localRotation;
  for (int i = 0; i < 6; ++i) {
    // The directions run -1, 1, 1 twice, a net two steps, so rotation left behind on the parent
    // would not cancel out.
    w.player().Turn(i % 3 ? 1 : -1);
    w.Frames(11);
  }
  EXPECT_NEAR(glm::abs(glm::dot(w.player().modelParent.Get()->localRotation, before)), 1.0f, 1e-5f);
}

TEST(PlayerTest, AHeldZoneRepeatsItsCommandEachTimeTheActionEnds) {
  GameWorld w;
  w.engine.GetTrace().OpenInMemory();
  // 51 frames are 1.02 s, which holds five turns of 0.2 s; the 101 frames below hold two flips of
  // one second.
  w.Hold(0.1f, 0.5f, 51);  // about one second in the left zone
  w.Frames(51);
  const std::string trace = w.engine.GetTrace().Captured();
  EXPECT_EQ(Count(trace, "\"ev\":\"turn\""), 5) << trace;
  GameWorld m;
  m.engine.GetTrace().OpenInMemory();
  m.Hold(0.5f, 0.5f, 101);
  m.Frames(101);
  EXPECT_EQ(Count(m.engine.GetTrace().Captured(), "\"ev\":\"flip\""), 2);
}
