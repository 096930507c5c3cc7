// The colours of the catalogue as players with each kind of dichromacy see
// them: the figures, the limits, and what a catalogue under them does.
#include "scenes/PaletteCheck.h"
#include "scenes/TrackCatalogue.h"

#include "support/GameWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

using scenes::Vision;

TEST(Palette, Ciede2000MatchesThePublishedTestPairs) {
  // Sharma, Wu and Dalal's test data: hue wrap-around, the blue region's
  // rotation term and large differences.
  struct Case {
    std::array<double, 3> a, b;
    double expected;
  };
  const Case cases[] = {
      {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
      {{50, 0, 0}, {50, -1, 2}, 2.3669},
      {{50, 2.49, -0.001}, {50, -2.49, 0.0009}, 7.1792},
      {{50, 2.49, -0.001}, {50, -2.49, 0.0011}, 7.2195},
      {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
      {{50, 2.5, 0}, {58, 24, 15}, 19.4535},
      {{50, 2.5, 0}, {50, 3.1736, 0.5854}, 1.0},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(scenes::Ciede2000Lab(c.a, c.b), c.expected, 1e-4);
    EXPECT_NEAR(scenes::Ciede2000Lab(c.b, c.a), c.expected, 1e-4) << "symmetric";
  }
}

TEST(Palette, DichromatsLoseTheirOwnAxis) {
  const platform::Color red{1, 0, 0, 1}, green{0, 0.6f, 0, 1}, blue{0, 0, 1, 1}, yellow{1, 1, 0, 1};
  const platform::Color grey{0.5f, 0.5f, 0.5f, 1};
  for (Vision v : scenes::kVisions) {
    // Neutral colours stay as they are for everyone.
    const platform::Color g = scenes::Simulate(v, grey);
    EXPECT_NEAR(g.r, 0.5f, 0.01f) << scenes::VisionName(v);
    EXPECT_NEAR(g.g, 0.5f, 0.01f) << scenes::VisionName(v);
    EXPECT_NEAR(g.b, 0.5f, 0.01f) << scenes::VisionName(v);
  }
  const float redGreen = scenes::Ciede2000(red, green);
  EXPECT_LT(scenes::Ciede2000(scenes::Simulate(Vision::Protanopia, red), scenes::Simulate(Vision::Protanopia, green)),
            redGreen / 2);
  EXPECT_LT(
      scenes::Ciede2000(scenes::Simulate(Vision::Deuteranopia, red), scenes::Simulate(Vision::Deuteranopia, green)),
      redGreen / 2);
  EXPECT_GT(scenes::Ciede2000(scenes::Simulate(Vision::Tritanopia, red), scenes::Simulate(Vision::Tritanopia, green)),
            redGreen / 2)
      << "red and green stay apart without blue cones";
  // Without blue cones blue and yellow no longer oppose: blue turns teal.
  const platform::Color t = scenes::Simulate(Vision::Tritanopia, blue);
  EXPECT_GT(t.g, 0.3f);
  EXPECT_LT(scenes::Ciede2000(scenes::Simulate(Vision::Tritanopia, yellow), scenes::Simulate(Vision::Tritanopia, red)),
            scenes::Ciede2000(yellow, red));
}

TEST(Palette, TheBallCanCarryTheMixesItsDifficultyAllows) {
  scenes::Catalogue c;
  std::string error;
  ASSERT_TRUE(scenes::LoadCatalogue(scenes::CataloguePath(), c, error)) << error;
  // Easy: the undyed ball and the three gates' colours; medium: up to two
  // different primaries; hard: up to three units, two of one at most, the
  // black mud (one of each) left out.
  EXPECT_EQ(scenes::ReachableMixes(c, 0), (std::vector<int>{0, 1, 3, 9}));
  EXPECT_EQ(scenes::ReachableMixes(c, 1), (std::vector<int>{0, 1, 3, 4, 9, 10, 12}));
  const std::vector<int> hard = scenes::ReachableMixes(c, 2);
  EXPECT_EQ(hard.size(), 16u);
  EXPECT_EQ(std::count(hard.begin(), hard.end(), 13), 0) << "mud";
  EXPECT_EQ(std::count(hard.begin(), hard.end(), 7), 1) << "two of 1 and one of 0";
}

TEST(Palette, TheGamesCatalogueKeepsItsColoursApartForEveryVision) {
  scenes::Catalogue c;
  std::string error;
  ASSERT_TRUE(scenes::LoadCatalogue(scenes::CataloguePath(), c, error)) << error;
  const scenes::PaletteReport r = scenes::CheckPalette(c);
  auto show = [](const char* what, const scenes::ClosestPair& p) {
    std::cout << what << ": " << p.difference << " (" << p.a << " / " << p.b << ", " << scenes::VisionName(p.vision)
              << ")\n";
  };
  show("primaries", r.primaries);
  const char* const names[3] = {"easy", "medium", "hard"};
  for (std::size_t d = 0; d < 3; ++d) {
    show((std::string(names[d]) + " targets").c_str(), r.targets[d]);
    show((std::string(names[d]) + " target to tube").c_str(), r.targetToTube[d]);
    show((std::string(names[d]) + " ball to target").c_str(), r.ballToTarget[d]);
  }
  EXPECT_GE(r.primaries.difference, scenes::kPrimaryLimit);
  for (std::size_t d = 0; d < 3; ++d) {
    EXPECT_GE(r.targets[d].difference, scenes::kTargetLimit) << names[d];
    EXPECT_GE(r.ballToTarget[d].difference, scenes::kBallTargetLimit) << names[d];
  }
  std::cout << "darkest target: " << r.darkestTarget.name << " with " << scenes::VisionName(r.darkestTarget.vision)
            << ", lightness " << r.darkestTarget.lightness << "\n";
  EXPECT_GE(r.darkestTarget.lightness, scenes::kTargetLightness);
  EXPECT_EQ(scenes::PaletteWarning(r, "catalogue.json"), "");
}

}  // namespace

namespace {

// The game's catalogue with one colour changed, written where the game looks.
std::string CatalogueWith(const std::string& key, const std::string& color) {
  std::ifstream in(std::string(GYRO_SOURCE_DIR) + "/data/catalogue.json");
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::json j = nlohmann::json::parse(text.str());
  j["colors"][key]["color"] = color;
  const std::string dir = testing_support::TempPath("data");
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/catalogue.json") << j.dump(2);
  return dir;
}

TEST(Palette, ACatalogueWithColoursTooCloseStillLoadsAndSaysWhichPair) {
  struct Case {
    std::string key, color, pair;
  };
  const Case cases[] = {
      // Vermillion a shade off yellow: the primaries.
      {"010", "#E8C040", "the primaries \"Yellow\" and \"Vermillion\""},
      // Reddish purple next to orange: two medium targets.
      {"110", "#CCA510", "the medium targets \"011 Orange\" and \"110 Reddish purple\""},
      // Gold next to Amber: a hard ball a finish ring cannot tell from its target.
      {"002", "#CFB406", "on hard, a ball of \"Gold\" and the target \"012 Amber\""},
      // A raspberry near black: a floor painted with it reads as a hole onto the sky.
      {"120", "#101010", "the target \"120 Raspberry\" is too dark with"},
  };
  for (const Case& c : cases) {
    const std::string dir = CatalogueWith(c.key, c.color);
    scenes::Catalogue cat;
    std::string error, warning;
    ASSERT_TRUE(scenes::LoadCatalogue(dir + "/catalogue.json", cat, error, &warning)) << error;
    EXPECT_NE(warning.find(c.pair), std::string::npos) << warning;
    EXPECT_EQ(warning.find('\n'), std::string::npos) << "one line";

    // The game scene is built from it all the same, and says so once.
    ::setenv("GYRO_DATA_DIR", dir.c_str(), 1);
    testing::internal::CaptureStderr();
    {
      testing_support::GameWorld w;
      w.Frames(3);
      EXPECT_TRUE(game::Controller::it.Get()) << "the run started";
    }
    { testing_support::GameWorld again; }
    const std::string said = testing::internal::GetCapturedStderr();
    ::unsetenv("GYRO_DATA_DIR");
    EXPECT_EQ(said, warning + "\n");
  }
}

}  // namespace
