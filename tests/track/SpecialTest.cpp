/*
 * Checks how the controller's event step settles a ring by its special and its floor tiles. Each
 * test sets the special, the floor byte and the ball's state by hand in a small world, calls
 * Event, then reads death, dye counts and colour. Floor, ball and gate positions are all one bit
 * per tile.
 */
#include "support/GameWorld.h"

#include <gtest/gtest.h>

using namespace game;
using testing_support::GameWorld;

namespace {
void FillColours(Stock& stock) {
  stock.colorMaterials.clear();
  // Red rises by 1/26 per entry, so no two colours are equal and a colour comparison identifies
  // the entry.
  for (int i = 0; i < 27; ++i)
    stock.colorMaterials.push_back(platform::MakeMaterial("c" + std::to_string(i), {i / 26.0f, 0.25f, 0.75f, 1}));
}
}  // namespace

TEST(SpecialTest, AGateDyesOnceAtItsTileAndSavesTheBallFromAHole) {
  GameWorld w(0.02f, 2);
  FillColours(*w.controller().stock.Get());
  auto gate = std::make_shared<Gate>(std::uint8_t{1}, std::uint8_t{8});
  w.map().special = gate;
  w.map().routeFirst = 0;  // all holes
  w.map().fieldToEnd = 0.5f;
  w.controller().playerPosition = 16;
  w.controller().playerPosition = 8;
  w.controller().Event(false);
  EXPECT_FALSE(Controller::death);
  EXPECT_TRUE(gate->used);
  // One dye of colour 1 raises only the middle count, and the ball then wears entry 3 of the 27.
  EXPECT_EQ(w.controller().playerColors, (std::array<std::uint8_t, 3>{0, 1, 0}));
  EXPECT_EQ(w.player().material->color, w.controller().stock.Get()->colorMaterials[3]->color);
  w.controller().Event(false);  // used: the holes decide
  EXPECT_TRUE(Controller::death);
}

TEST(SpecialTest, AGateElsewhereLeavesTheDecisionToTheTiles) {
  GameWorld w;
  FillColours(*w.controller().stock.Get());
  w.map().special = std::make_shared<Gate>(std::uint8_t{0}, std::uint8_t{8});
  // The floor is solid only under the ball, whose bit is 16; the gate's bit is 8, so survival
  // comes from the tile and no dye is counted.
  w.map().routeFirst = 16;
  w.controller().playerPosition = 16;
  w.controller().Event(false);
  EXPECT_FALSE(Controller::death);
  EXPECT_EQ(w.controller().playerColors, (std::array<std::uint8_t, 3>{0, 0, 0}));
}

TEST(SpecialTest, AFinishJudgesOnceWhereverTheBallIsThenTurnsItWhite) {
  GameWorld w(0.02f, 2);
  w.engine.GetTrace().OpenInMemory();
  const platform::Color target{0.2f, 0.4f, 0.6f, 1};
  w.player().material->color = target;
  // Nonzero counts beforehand let the later check show that the finish clears them.
  w.controller().playerColors = {1, 1, 0};
  auto meta = std::make_shared<Meta>(target);
  w.map().special = meta;
  w.map().routeFirst = 0;
  w.player().move = true;  // in the air
  w.controller().Event(true);
  EXPECT_FALSE(Controller::death);
  EXPECT_EQ(w.controller().score, 768);
  EXPECT_EQ(w.controller().speed, 1.05f);
  EXPECT_EQ(w.controller().playerColors, (std::array<std::uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(w.player().material->color, platform::kWhite);
  EXPECT_EQ(w.ui().communique.Get()->text, "Boost: x1.05");
  // Later checks on the same ring go by the tiles, in the air or not.
  w.player().move = false;
  w.controller().Event(false);
  EXPECT_TRUE(Controller::death);
  // 255 sets all eight position bits, whereas 32 sets just one.
  EXPECT_EQ(meta->Position(), 255);
  EXPECT_EQ(Special().Position(), 255);
  EXPECT_EQ(SpecialObject(32).Position(), 32);
}
