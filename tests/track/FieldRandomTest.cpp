// The random field chooser: its every-third draw, the special rule and the
// bounded lane rule.
#include "support/TubeRun.h"

#include "track/MapColor.h"

#include <gtest/gtest.h>

namespace {

using game::Map;
using tubetest::TubeRun;

struct Chooser : ::testing::Test {
  TubeRun run{1};
  game::Stock& stock = run.stock();
  void SetUp() override {
    Map::loopAmount = 0;
    Map::routeInfo = 0;
    Map::specialTemp = game::MapColor::special;
  }
  // The random source as it stands, to foresee the next draws.
  platform::Random Foresee() const { return run.random; }
};

TEST_F(Chooser, DrawsOnEveryThirdCallOnly) {
  platform::Random next = Foresee();
  for (int ring = 0; ring < 4; ++ring) {
    EXPECT_EQ(Map::FieldRandom(4, 15), 14);
    EXPECT_EQ(Map::FieldRandom(0, 240), 14);
    // With an empty lane mask and the default special the first candidate is taken.
    EXPECT_EQ(Map::FieldRandom(ring % 2 ? 4 : 0, ring % 2 ? 15 : 240), next.Range(0, 14));
    EXPECT_EQ(Map::loopAmount, 0);
  }
  EXPECT_EQ(Map::FieldStart(4, 15), 14);
  EXPECT_EQ(Map::FieldStart(0, 240), 14);
}

TEST_F(Chooser, MarkerKeepsItsTileOnTheHalfItFalls) {
  // A marker at position 5 asks the first field (positions 4 to 7) for its tile 1.
  Map::specialTemp = std::make_shared<game::SpecialObject>(32);
  for (int i = 0; i < 300; ++i) {
    Map::loopAmount = 2;
    const auto t = Map::FieldRandom(4, 15);
    ASSERT_NE(stock.fieldsInfo[static_cast<std::size_t>(t)] & 2, 0) << t;
  }
  // On the second field (positions 0 to 3) the first field counts solid: never a rejection.
  platform::Random next = Foresee();
  for (int i = 0; i < 50; ++i) {
    Map::loopAmount = 2;
    ASSERT_EQ(Map::FieldRandom(0, 240), next.Range(0, 14));
  }
}

TEST_F(Chooser, LaneRuleGivesUpAfterTwentyRejections) {
  // Everything ahead solid and no candidate without tiles: every draw breaks
  // the lane rule, so the 21st candidate is taken.
  Map::routeInfo = 255;
  for (int i = 0; i < 20; ++i) {
    platform::Random next = Foresee();
    std::int32_t expected = 0;
    for (int k = 0; k < 21; ++k) expected = next.Range(0, 14);
    Map::loopAmount = 2;
    ASSERT_EQ(Map::FieldRandom(i % 2 ? 4 : 0, i % 2 ? 15 : 240), expected);
    // Exactly 21 draws were made.
    EXPECT_EQ(run.random.Next(), next.Next());
  }
}

TEST_F(Chooser, LaneRuleBreaksSolidLanes) {
  Map::routeInfo = 0x0C;  // positions 2 and 3 solid all the way ahead
  int broken = 0;
  for (int i = 0; i < 200; ++i) {
    Map::loopAmount = 2;
    const auto t = Map::FieldRandom(0, 240);
    if ((stock.fieldsInfo[static_cast<std::size_t>(t)] & 0x0C) == 0) ++broken;
  }
  // Three candidates in 14 open both lanes; 21 tries miss them all about once in 150 draws.
  EXPECT_GE(broken, 190);
}

TEST_F(Chooser, AnImpossibleMarkerIsAnErrorNotAnEndlessLoop) {
  for (std::size_t t = 0; t < 14; ++t) stock.fieldsInfo[t] = 1;  // only position 0 (or 4)
  Map::specialTemp = std::make_shared<game::SpecialObject>(64);  // position 6: tile 2 of the first field
  Map::loopAmount = 2;
  EXPECT_THROW(Map::FieldRandom(4, 15), std::logic_error);
  Map::loopAmount = 2;
  EXPECT_NO_THROW(Map::FieldRandom(0, 240));  // the first field counts solid there
}

}  // namespace
