#include "hud/Music.h"
#include "support/GameWorld.h"

#include <gtest/gtest.h>

using namespace game;
using testing_support::GameWorld;

TEST(UITest, LayoutFollowsTheAspectAndPortrait) {
  // Portrait 9:16: editables spread vertically, the message font shrinks, the score moves.
  testing_support::TestWorld w;
  testing_support::StartGameScene(w, 540, 960, 1);
  UI& ui = *Controller::it.Get()->ui.Get();
  EXPECT_NEAR(w.engine.Find("menuScore", true)->transform().localPosition.y, 150 + 411.9332f * (150 / 540.0f), 1e-3f);
  EXPECT_EQ(ui.communique.Get()->fontSize, 18);  // 47 * 0.4
  const platform::Vec3 score = ui.scoreText.Get()->transform().localPosition;
  EXPECT_NEAR(score.x, 296, 1e-4f);
  EXPECT_EQ(score.y, 530);
  auto* scaler = w.engine.Find("Canvas")->GetComponent<platform::CanvasScaler>();
  EXPECT_EQ(scaler->matchWidthOrHeight, 1);

  // Landscape 16:9: practically nothing moves, and the font stays.
  testing_support::TestWorld l;
  testing_support::StartGameScene(l, 1920, 1080, 3);
  UI& lui = *Controller::it.Get()->ui.Get();
  EXPECT_NEAR(l.engine.Find("menuScore", true)->transform().localPosition.y, 150, 1e-4f);
  EXPECT_EQ(lui.communique.Get()->fontSize, 47);
  EXPECT_EQ(lui.scoreText.Get()->transform().localPosition.x, 840);
}

TEST(UITest, WorkedLayoutExampleInPortrait) {
  // The factor at aspect 0.5625 moves y 540 to 951.9332 and 100 to 176.2839.
  const float factor = (1.777778f - 0.5625f) * 338.9621f;
  EXPECT_NEAR(540 + factor * (540 / 540.0f), 951.9332f, 1e-3f);
  EXPECT_NEAR(100 + factor * (100 / 540.0f), 176.2839f, 1e-3f);
  EXPECT_NEAR((0.5625f - 0.5f) * -550.0f + 296.0f, 261.625f, 1e-4f);
}

TEST(UITest, AMessageHoldsOneSecondThenFades) {
  GameWorld w;
  UI& ui = w.ui();
  platform::Text& line = *ui.communique.Get();
  line.color = {1, 0, 0, 0};
  w.engine.StartTask(w.controller(), ui.Communique("Bad"));
  EXPECT_EQ(line.text, "Bad");
  EXPECT_EQ(line.color, (platform::Color{1, 0, 0, 1}));
  w.Frames(49);  // 0.98 s
  EXPECT_EQ(line.color.a, 1.0f);
  w.Frames(2);  // past 1 s: fading
  EXPECT_LT(line.color.a, 1.0f);
  EXPECT_EQ(line.color.r, 1.0f);
  w.Frames(30);
  EXPECT_LT(line.color.a, 0.0f);
  EXPECT_EQ(w.engine.TaskCount(w.controller()), 0u);
}

TEST(UITest, EndScreenShowsScoreAndBestAndButtonsWaitForTheFade) {
  GameWorld w;
  Info::scoresBest[2] = 1200;
  w.ui().Death(0);
  EXPECT_EQ(w.ui().menuScore.Get()->text, "0");
  EXPECT_EQ(w.ui().menuScoreBest.Get()->text, "Best: 1200");
  Info::scoresBest[2] = 0;

  int builds = 0;
  w.engine.RegisterScene(scenes::kMenuScene, [&](platform::Engine&) { ++builds; });
  Controller::t = 0.79f;
  w.ui().Quit();
  w.ui().Continue();
  w.Frames(1);
  EXPECT_EQ(builds, 0);
  EXPECT_EQ(w.engine.SceneIndex(), scenes::kGameScene);
  Controller::t = 0.8f;
  w.engine.StartTask(w.controller(), w.ui().Communique("Bad"));
  w.ui().Quit();
  EXPECT_EQ(w.engine.TaskCount(w.controller()), 0u) << "stops the controller's tasks";
  w.Frames(1);
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(w.engine.SceneIndex(), scenes::kMenuScene);
}

TEST(UITest, ContinueStartsAFreshRunAndSwitchesTheMusic) {
  GameWorld w;
  // A music object kept across loads, as the menu makes it.
  platform::GameObject& musicObject = w.engine.CreateObject("Music");
  auto& source = musicObject.AddComponent<platform::AudioSource>();
  auto& music = musicObject.AddComponent<Music>();
  auto menuClip = std::make_shared<platform::AudioClip>();
  auto gameClip = std::make_shared<platform::AudioClip>();
  music.audioClips = {menuClip, gameClip};
  music.audioSource = &source;
  w.engine.KeepOnLoad(musicObject);
  Controller::music = &music;
  w.controller().score = 99;
  w.map().routeFirst = 0;
  w.controller().Event(false);
  w.Frames(60);
  EXPECT_EQ(source.volume, 1 - Controller::t);
  EXPECT_FALSE(source.Playing()) << "stopped when the fade ends";
  w.engine.Find("Continue")->GetComponent<platform::PointerEvents>()->onClick();
  EXPECT_EQ(source.volume, 1.0f);
  EXPECT_EQ(source.clip, gameClip);
  EXPECT_TRUE(source.Playing());
  w.Frames(1);
  EXPECT_FALSE(Controller::death);
  EXPECT_EQ(w.controller().score, 0);
  EXPECT_EQ(w.controller().speed, 1.0f);
  EXPECT_EQ(w.controller().playerPosition, 1);
  EXPECT_EQ(Controller::music.Get(), &music);
  Controller::music = nullptr;
}

TEST(UITest, QuitSwitchesToTheMenuMusicAndWithoutMusicTouchesNoAudio) {
  GameWorld w;
  w.engine.RegisterScene(scenes::kMenuScene, [](platform::Engine&) {});
  platform::GameObject& musicObject = w.engine.CreateObject("Music");
  auto& source = musicObject.AddComponent<platform::AudioSource>();
  auto& music = musicObject.AddComponent<Music>();
  auto menuClip = std::make_shared<platform::AudioClip>();
  music.audioClips = {menuClip, std::make_shared<platform::AudioClip>()};
  music.audioSource = &source;
  source.volume = 0.2f;
  Controller::music = &music;
  Controller::t = 1;
  w.ui().Quit();
  EXPECT_EQ(source.clip, menuClip);
  EXPECT_EQ(source.volume, 1.0f);
  EXPECT_TRUE(source.Playing());
  Controller::music = nullptr;

  GameWorld silent;
  silent.engine.RegisterScene(scenes::kMenuScene, [](platform::Engine&) {});
  Controller::t = 1;
  silent.ui().Quit();  // no music object: only the scene changes
  silent.Frames(1);
  EXPECT_EQ(silent.engine.SceneIndex(), scenes::kMenuScene);
  EXPECT_EQ(silent.engine.ErrorCount(), 0);
}
