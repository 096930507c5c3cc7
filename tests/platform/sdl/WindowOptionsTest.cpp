/*
 * Passes argument lists straight to window::ParseOptions and checks what comes back: the filled
 * fields for one long valid line, and for each bad line a false result with an error text.
 */
#include "Window.h"

#include <gtest/gtest.h>

TEST(WindowOptionsTest, TakesTheSimulatorsOptionsAndItsOwn) {
  window::Options o;
  std::string error;
  // An ASSERT, since the field checks below mean little once the parse has failed.
  ASSERT_TRUE(window::ParseOptions(
      {"--scene",    "game",    "--difficulty", "2",  "--control",    "1",     "--seed",        "9",
       "--prefs",    "p.json",  "--frames",     "50", "--screenshot", "a.png", "--size",        "1280x720",
       "--no-vsync", "--stats", "--msaa",       "0",  "--dt",         "0.01",  "--scene-scale", "0.5"},
      o, error))
      << error;
  EXPECT_EQ(o.game.run.difficulty, 2);
  EXPECT_EQ(o.game.run.control, 1);
  EXPECT_EQ(o.game.seed, 9u);
  EXPECT_EQ(o.game.prefs, "p.json");
  EXPECT_EQ(o.game.frames, 50);
  EXPECT_EQ(o.screenshot, "a.png");
  EXPECT_EQ(o.width, 1280);
  EXPECT_EQ(o.height, 720);
  EXPECT_TRUE(o.sizeGiven);
  EXPECT_FALSE(o.vsync);
  EXPECT_TRUE(o.stats);
  EXPECT_EQ(o.msaa, 0);
  EXPECT_TRUE(o.game.dtGiven);
  EXPECT_FLOAT_EQ(o.game.dt, 0.01f);
  EXPECT_FLOAT_EQ(o.sceneScale, 0.5f);
  // Parses into the same o, which still holds 0.5 from the first call, so the 0 below shows that
  // "auto" replaces an earlier scale.
  ASSERT_TRUE(window::ParseOptions({"--scene-scale", "auto"}, o, error)) << error;
  EXPECT_EQ(o.sceneScale, 0.0f);
}

TEST(WindowOptionsTest, RefusesBadValuesWithALineThatNamesTheOption) {
  // Each entry is a whole command line with its option first, because the loop looks for args[0]
  // in the error; an empty entry would index out of range.
  const std::vector<std::vector<std::string>> bad = {{"--size", "1280"},        {"--size", "10x10"},
                                                     {"--size", "axb"},         {"--msaa", "3"},
                                                     {"--screenshot"},          {"--difficulty", "5"},
                                                     {"--frames", "0"},         {"--no-such-option"},
                                                     {"--resize-at", "5"},      {"--recreate-context-at", "x"},
                                                     {"--scene-scale", "0.1"},  {"--scene-scale", "1.5"},
                                                     {"--scene-scale", "half"}, {"--scene-scale", ""}};
  for (const auto& args : bad) {
    // Fresh for each case, so an error left by the one before cannot satisfy the search.
    window::Options o;
    std::string error;
    EXPECT_FALSE(window::ParseOptions(args, o, error)) << args[0];
    EXPECT_NE(error.find(args[0]), std::string::npos) << error;
  }
}
