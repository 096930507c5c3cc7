/*
 * Checks how passing a gate changes the ball's three gate counts and the code that picks its
 * colour. The code is count 0 + 3 * count 1 + 9 * count 2, so 27 table entries cover counts of 0
 * to 2. The first two tests call the rules directly, and the last goes through SetColor, which
 * also dyes the ball.
 */
#include "support/GameWorld.h"

#include <gtest/gtest.h>

using namespace game;
using Counts = std::array<std::uint8_t, 3>;

TEST(ColorChangeTest, EasyTakesTheLastGate) {
  Counts c{0, 0, 0};
  EXPECT_EQ(Player::ColorChangeEasy(c, 2), 9);
  EXPECT_EQ(Player::ColorChangeEasy(c, 0), 1);
  EXPECT_EQ(c, (Counts{0, 0, 0}));
  EXPECT_THROW(Player::ColorChangeEasy(c, 3), std::out_of_range);
}

TEST(ColorChangeTest, MediumAndHardBlendUpToTheirCaps) {
  // A count stops at 1 on medium and at 2 on hard. A mix that is not allowed returns 0 and clears
  // the counts: medium gates 0, 2, 1 give 1, 10, then 0 in place of 13.
  const struct {
    int difficulty;
    std::vector<std::uint8_t> gates;
    std::vector<int> codes;
    Counts end;
  } cases[] = {
      {1, {0, 2, 1}, {1, 10, 0}, {0, 0, 0}},
      {1, {0, 0}, {1, 1}, {1, 0, 0}},
      {2, {1, 1, 0, 2}, {3, 6, 7, 0}, {0, 0, 0}},
      {2, {1, 1, 0, 1}, {3, 6, 7, 7}, {1, 2, 0}},
  };
  for (const auto& k : cases) {
    Info::difficulty = static_cast<std::uint8_t>(k.difficulty);
    Counts c{0, 0, 0};
    for (std::size_t i = 0; i < k.gates.size(); ++i)
      EXPECT_EQ(Player::ColorChangeOther(c, k.gates[i]), k.codes[i]) << k.difficulty << " gate " << i;
    EXPECT_EQ(c, k.end);
  }
  Info::difficulty = 2;
}

TEST(ColorChangeTest, SetColorCopiesTheTableColourAndBlackClears) {
  testing_support::GameWorld w(0.02f, 2);
  Stock& stock = *w.controller().stock.Get();
  stock.colorMaterials.clear();
  // Red differs from entry to entry, so an equal colour shows which index was used.
  for (int i = 0; i < 27; ++i)
    stock.colorMaterials.push_back(platform::MakeMaterial("c" + std::to_string(i), {i / 26.0f, 0.5f, 0.5f, 1}));
  stock.colorMaterials[6]->color = platform::kBlack;  // (0, 2, 0) not allowed
  Counts& c = w.controller().playerColors;
  w.player().SetColor(c, 1);
  EXPECT_EQ(w.player().material->color, stock.colorMaterials[3]->color);
  EXPECT_NE(w.player().material, stock.colorMaterials[3]) << "the colour is copied, not the material";
  // A second pass of gate 1 makes 2 * 3 = 6, the black entry.
  w.player().SetColor(c, 1);
  EXPECT_EQ(c, (Counts{0, 0, 0}));
  EXPECT_EQ(w.player().material->color, stock.colorMaterials[0]->color);
}
