// The autoplayer: it plays through the controls, survives, meets targets,
// replays exactly, and an hour of it leaves memory flat.
#include "bot/BotBackend.h"
#include "core/Controller.h"
#include "core/Info.h"
#include "scenes/Scenes.h"
#include "support/TestWorld.h"

#include "platform/Engine.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/headless/HeadlessBackend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct BotRun {
  BotRun(int difficulty, int control, std::uint64_t seed) : bots(backend), engine(bots), random(seed) {
    engine.SetRandom(&random);
    engine.SetPreferences(&prefs);
    engine.GetTrace().OpenInMemory();
    game::Info::difficulty = static_cast<std::uint8_t>(difficulty);
    game::Info::control = static_cast<std::uint8_t>(control);
    scenes::RegisterAll(engine);
    engine.LoadScene(scenes::kGameScene);
  }
  int Count(const std::string& needle) const {
    const std::string& t = const_cast<BotRun*>(this)->engine.GetTrace().Captured();
    int n = 0;
    for (std::size_t at = t.find(needle); at != std::string::npos; at = t.find(needle, at + 1)) ++n;
    return n;
  }
  platform::HeadlessBackend backend{0.02f};
  bot::BotBackend bots;
  platform::Engine engine;
  platform::Random random;
  platform::Preferences prefs = platform::Preferences::InMemory();  // never the player's store
};

struct Case {
  int difficulty, control;
};

class Plays : public ::testing::TestWithParam<Case> {};

TEST_P(Plays, SurvivesAndMeetsTargetsThroughTheControls) {
  BotRun run(GetParam().difficulty, GetParam().control, 7);
  for (int i = 0; i < 8000; ++i) run.engine.Frame();
  EXPECT_EQ(run.engine.ErrorCount(), 0);
  // Eight thousand frames are about 580 rings: a ball left alone falls within a few dozen.
  EXPECT_GE(run.Count("\"ev\":\"recycle\""), 550);
  EXPECT_LE(run.Count("\"ev\":\"death\""), 1);
  // It steers only through the controls: every move it made reached the ball.
  const int moves = run.Count("\"ev\":\"turn\"") + run.Count("\"ev\":\"flip\"");
  EXPECT_GT(moves, 50);
  EXPECT_EQ(moves, run.bots.bot.Commands());
  // And it mixes the targets: most finish rings end in a boost.
  const int boosts = run.Count("Boost: x"), bad = run.Count("\"text\":\"Bad\"");
  EXPECT_GE(boosts, 6);
  EXPECT_GE(boosts, 3 * bad);
}

INSTANTIATE_TEST_SUITE_P(Bot, Plays, ::testing::Values(Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{0, 1}, Case{2, 1}),
                         [](const auto& info) {
                           return "difficulty" + std::to_string(info.param.difficulty) +
                                  (info.param.control ? "_swipes" : "_zones");
                         });

TEST(Bot, PressesContinueAfterADeathAndPlaysOn) {
  BotRun run(2, 0, 7);
  int frames = 0;
  while (run.Count("\"ev\":\"death\"") == 0 && frames < 100000) {
    run.engine.Frame();
    ++frames;
  }
  ASSERT_EQ(run.Count("\"ev\":\"death\""), 1);
  const int rings = run.Count("\"ev\":\"ring\"");
  for (int i = 0; i < 300; ++i) run.engine.Frame();
  // A new run has built its fourteen start rings and moves on.
  EXPECT_GE(run.Count("\"ev\":\"ring\""), rings + 14);
  EXPECT_FALSE(game::Controller::death);
}

// A whole process of gyrotube-sim: the tube's statics (the last target, the
// phases) carry over between runs of one process, as they do in the game.
std::string SimTrace(const std::vector<std::string>& args, const std::string& file) {
  std::string command = std::string(GYRO_BINARY_DIR) + "/apps/gyrotube-sim/gyrotube-sim";
  for (const std::string& a : args) command += " " + a;
  command += " --trace " + file;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Bot, TheSameSeedReplaysTheSameRunByteForByte) {
  for (const char* d : {"0", "1", "2"}) {
    const std::vector<std::string> args{"--scene", "game", "--difficulty", d,     "--bot",
                                        "--seed",  "7",    "--frames",     "6000"};
    // A folder of this process's own: the machine may run the same test in another build at once.
    const std::string dir = testing_support::TempPath("replay") + "-";
    const std::string a = SimTrace(args, dir + "bot-a.jsonl");
    const std::string b = SimTrace(args, dir + "bot-b.jsonl");
    EXPECT_GT(a.size(), 100000u);
    EXPECT_TRUE(a == b) << "difficulty " << d;
    std::vector<std::string> other = args;
    other[6] = "8";
    EXPECT_NE(SimTrace(other, dir + "bot-c.jsonl"), a);
    for (const char* ev : {"\"ev\":\"ring\"", "\"ev\":\"phase\"", "\"ev\":\"dye\"", "Boost: x", "\"ev\":\"score\""})
      EXPECT_NE(a.find(ev), std::string::npos) << ev;
  }
}

TEST(Bot, FromAFirstStartInTheMenuItGoesBackToPlayAndPlays) {
  const std::string t = SimTrace({"--bot", "--seed", "7", "--frames", "1500"}, ::testing::TempDir() + "bot-menu.jsonl");
  const auto menu = t.find("\"ev\":\"scene\",\"index\":0");
  const auto orientation = t.find("\"ev\":\"window\",\"name\":\"Orientation\"");
  const auto main = t.find("\"ev\":\"window\",\"name\":\"Main\"");
  const auto game = t.find("\"ev\":\"scene\",\"index\":1");
  ASSERT_NE(game, std::string::npos) << "it pressed Play";
  EXPECT_LT(menu, orientation);
  EXPECT_LT(orientation, main);
  EXPECT_LT(main, game);
  EXPECT_NE(t.find("\"ev\":\"turn\"", game), std::string::npos) << "and steers";
}

long ResidentKiB() {
  std::ifstream in("/proc/self/statm");
  long size = 0, resident = 0;
  in >> size >> resident;
  return resident * 4;
}

TEST(Bot, AnHourAtEachDifficultyEndsWithoutErrorAndWithFlatMemory) {
  for (int d = 0; d < 3; ++d) {
    BotRun run(d, 0, 1000 + static_cast<std::uint64_t>(d));
    run.engine.GetTrace().Close();
    std::size_t firstHalf = 0, secondHalf = 0;
    long rssQuarter = 0;
    for (int i = 0; i < 180000; ++i) {
      run.engine.Frame();
      const std::size_t live = platform::ObjectTable::LiveCount();
      (i < 90000 ? firstHalf : secondHalf) = std::max(i < 90000 ? firstHalf : secondHalf, live);
      if (i == 45000) rssQuarter = ResidentKiB();
    }
    EXPECT_EQ(run.engine.ErrorCount(), 0) << d;
    EXPECT_LE(secondHalf, firstHalf) << "objects pile up at difficulty " << d;
#ifndef __SANITIZE_ADDRESS__
    // (AddressSanitizer holds freed memory back on purpose; it checks for leaks itself.)
    EXPECT_LT(ResidentKiB() - rssQuarter, 2048) << "memory grows at difficulty " << d;
#else
    (void)rssQuarter;
#endif
    EXPECT_GE(run.bots.bot.Commands(), 1000);
  }
}

}  // namespace
