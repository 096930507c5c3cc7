// Whole sessions as a player has them: scripted input from the menu through
// a run and back, and a restart on the same preferences file.
#include "support/MenuWorld.h"

#include "core/Controller.h"
#include "player/Player.h"
#include "scenes/Scenes.h"

#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/headless/HeadlessBackend.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

using namespace game;

namespace {

// One program run: the game from its first scene, as gyrotube-sim starts it,
// on the given preferences file, until the script has run.
struct Session {
  platform::HeadlessBackend backend{0.02f};
  platform::Engine engine{backend};
  platform::Random random{11};
  platform::Preferences prefs;

  Session(const std::string& prefsFile, const std::string& scriptText) : prefs(prefsFile) {
    testing_support::ResetSharedState();
    engine.SetRandom(&random);
    engine.SetPreferences(&prefs);
    engine.GetTrace().OpenInMemory();
    scenes::RegisterAll(engine);
    std::string error;
    scenes::RunOptions run;
    EXPECT_TRUE(scenes::ApplyRunOptions(engine, run, error)) << error;
    platform::Script script;
    EXPECT_TRUE(platform::Script::Parse(scriptText, "session", script, error)) << error;
    backend.SetScript(script);
    engine.LoadScene(scenes::kMenuScene);
  }
  // Runs to the end of the script; false when a step of it failed.
  bool Run() {
    for (int i = 0; i < 5000 && !backend.ScriptDone() && !backend.Failed(); ++i) engine.Frame();
    engine.Frame();
    EXPECT_EQ(engine.ErrorCount(), 0);
    return !backend.Failed();
  }
  std::string Trace() const { return const_cast<Session*>(this)->engine.GetTrace().Captured(); }
  int DeathScore() const {
    std::istringstream lines(Trace());
    std::string line;
    while (std::getline(lines, line)) {
      const auto j = nlohmann::json::parse(line);
      if (j["ev"] == "death") return j["score"];
    }
    return -1;
  }
};

std::string ScriptFile(const std::string& name) {
  std::ifstream f(std::string(GYRO_SOURCE_DIR) + "/tests/menu/scripts/" + name);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

platform::AudioClipPtr PlayingClip() {
  Music* m = Controller::music.Get();
  platform::AudioSource* s = m ? m->audioSource.Get() : nullptr;
  return s && s->Playing() ? s->clip : nullptr;
}

}  // namespace

TEST(MenuScriptsTest, AFirstStartThroughTheOptionsToAPlayADeathAndBackThenARestart) {
  const std::string prefsFile = testing_support::TempPath("preferences.json");
  int score = -1;
  {
    Session s(prefsFile, ScriptFile("first-start-to-play.txt"));
    ASSERT_TRUE(s.Run()) << s.backend.Failure();
    score = s.DeathScore();
    ASSERT_GE(score, 1) << "the run scored before it fell";
    EXPECT_EQ(s.engine.SceneIndex(), scenes::kMenuScene) << "Quit went back to the menu";
    EXPECT_EQ(s.prefs.GetString("Options"), "11110");
    EXPECT_EQ(s.prefs.GetInt("Score1"), score);
    EXPECT_EQ(s.engine.Find("mainInfo")->GetComponent<platform::Text>()->text, "Best: " + std::to_string(score));
    ASSERT_NE(Controller::music.Get(), nullptr);
    EXPECT_EQ(PlayingClip(), Controller::music.Get()->audioClips[0]) << "the menu music again";
    EXPECT_EQ(testing_support::Count(s.Trace(), "\"ev\":\"scene\""), 3);
  }
  // The same player starts the game again: the options and the best score
  // are as they were left, and no window opens by itself.
  Session again(prefsFile, "expect textDifficulty \"Two colors can blend\"\nexpect mainInfo \"Best: " +
                               std::to_string(score) + "\"\nclick Play\nwait 3\n");
  ASSERT_TRUE(again.Run()) << again.backend.Failure();
  EXPECT_EQ(Info::difficulty, 1);
  EXPECT_EQ(Info::control, 1);
  EXPECT_EQ(again.engine.SceneIndex(), scenes::kGameScene);
  EXPECT_EQ(PlayingClip(), Controller::music.Get()->audioClips[1]) << "the game music";
}

TEST(MenuScriptsTest, AfterAHighScoreTheSkinChooserUnlocksAndTheRunWearsTheLastUnlockedSkin) {
  const std::string prefsFile = testing_support::TempPath("preferences.json");
  {
    platform::Preferences p(prefsFile);
    p.SetString("Options", "10010");
    p.SetInt("Score0", 3000);
  }
  Session s(prefsFile, ScriptFile("skins-after-a-high-score.txt"));
  ASSERT_TRUE(s.Run()) << s.backend.Failure();
  ASSERT_EQ(s.engine.SceneIndex(), scenes::kGameScene);
  Player* player = Controller::it.Get()->player.Get();
  ASSERT_NE(player, nullptr);
  platform::Transform* parent = player->modelParent.Get();
  ASSERT_EQ(parent->ChildCount(), 1u);
  EXPECT_EQ(parent->Child(0).gameObject().Name(), "Skin Gem") << "skin 2, the last unlocked one centred";
}

TEST(MenuScriptsTest, AfterARunTheMenusButtonsAnswerToTheirNamesAgain) {
  // The music player outlives the scenes; its name must not hide the Music button.
  const std::string prefsFile = testing_support::TempPath("preferences.json");
  {
    platform::Preferences p(prefsFile);
    p.SetString("Options", "10010");
  }
  Session s(prefsFile, "click Play\nwait 700\nclick Quit\nwait 3\nclick Music\nwait 2\n");
  ASSERT_TRUE(s.Run()) << s.backend.Failure();
  EXPECT_EQ(s.prefs.GetString("Options"), "00010");
  EXPECT_EQ(Controller::music.Get(), nullptr);
}
