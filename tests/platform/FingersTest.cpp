#include "platform/Fingers.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform;

namespace {

// One frame's touches as "number:phase" words, e.g. "0:B 1:E".
std::string Frame(Fingers& fingers) {
  Input input;
  fingers.Fill(input, [](Vec2 p) { return p * 2.0f; });
  std::string out;
  for (std::size_t i = 0; i < input.touchCount; ++i) {
    const Touch& t = input.touches[i];
    const char* phase = t.phase == TouchPhase::Began   ? "B"
                        : t.phase == TouchPhase::Moved ? "M"
                        : t.phase == TouchPhase::Ended ? "E"
                                                       : "S";
    out += (out.empty() ? "" : " ") + std::to_string(t.fingerId) + ":" + phase;
  }
  return out;
}

}  // namespace

TEST(FingersTest, ATapBetweenTwoFramesBeginsAndThenEnds) {
  Fingers f;
  f.Down(7, {1, 1});
  f.Up(7, {2, 2});
  EXPECT_EQ(Frame(f), "0:B");
  EXPECT_EQ(Frame(f), "0:E");
  EXPECT_EQ(Frame(f), "");
}

TEST(FingersTest, HeldFingersMoveAndStandThenEndWhereTheyLift) {
  Fingers f;
  f.Down(1, {1, 1});
  EXPECT_EQ(Frame(f), "0:B");
  f.Move(1, {3, 3});
  EXPECT_EQ(Frame(f), "0:M");
  EXPECT_EQ(Frame(f), "0:S");
  f.Up(1, {4, 5});
  Input input;
  f.Fill(input, [](Vec2 p) { return p * 2.0f; });
  ASSERT_EQ(input.touchCount, 1u);
  EXPECT_EQ(input.touches[0].phase, TouchPhase::Ended);
  EXPECT_EQ(input.touches[0].position, Vec2(8, 10));  // turned into pixels when read
}

// A device may hand the same id to the next finger at once: that is a second
// finger, with an engine number of its own, so a claim on the first (a press
// on a button) never passes to it.
TEST(FingersTest, AnIdLandingAgainBeforeItsEndIsReportedIsANewFinger) {
  Fingers f;
  f.Down(5, {0, 0});
  EXPECT_EQ(Frame(f), "0:B");
  f.Up(5);
  f.Down(5, {1, 1});
  f.Down(5, {1, 1});  // down again while down: still one finger
  EXPECT_EQ(Frame(f), "0:E 1:B");
  f.Down(6, {0, 0});
  EXPECT_EQ(Frame(f), "1:S 2:B");
}

TEST(FingersTest, LettingAllGoKeepsATapThatHasNotBegunYet) {
  Fingers f;
  f.Down(1, {0, 0});
  EXPECT_EQ(Frame(f), "0:B");
  f.Down(2, {0, 0});
  f.Up(2);
  f.UpAll();
  EXPECT_EQ(Frame(f), "0:E 1:B");
  EXPECT_EQ(Frame(f), "1:E");
  EXPECT_FALSE(f.Held(1));
}

TEST(FingersTest, TheFirstFingerDownIsThePointer) {
  Fingers f;
  EXPECT_TRUE(f.First(3));
  f.Down(3, {0, 0});
  f.Down(4, {0, 0});
  EXPECT_TRUE(f.First(3));
  EXPECT_FALSE(f.First(4));
}
