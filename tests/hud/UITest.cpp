/*
 * Checks the UI of a run: where the layout puts its elements, how a message fades, and what the
 * end screen's buttons do. Apart from the worked arithmetic, the tests build worlds of their own,
 * act on the UI and read the outcome from scene objects, the audio source or the engine.
 * Controller and Info hold static state such as t, music and scoresBest that belongs to no single
 * world, so a test sets the values it depends on and puts back scores and music. Scene changes are
 * checked after one more frame.
 */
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
  // The aspect 540/960 is 0.5625, which gives the factor 411.9332. An element at y 200 moves by
  // 200/540 of it, about 152.568, and so ends near 352.568.
  EXPECT_NEAR(w.engine.Find("communique", true)->transform().localPosition.y, 200 + 411.9332f * (200 / 540.0f), 1e-3f);
  // The end screen stands at fixed places: spread, it parted in portrait.
  EXPECT_EQ(w.engine.Find("menuScore", true)->transform().localPosition.y, 130);
  EXPECT_EQ(ui.communique.Get()->fontSize, 44);  // the scene's 110 * 0.4
  const platform::Vec3 score = ui.scoreText.Get()->transform().localPosition;
  EXPECT_NEAR(score.x, 296, 1e-4f);
  EXPECT_EQ(score.y, 530);
  auto* scaler = w.engine.Find("Canvas")->GetComponent<platform::CanvasScaler>();
  EXPECT_EQ(scaler->matchWidthOrHeight, 1);
  EXPECT_FALSE(scaler->expand) << "the height alone";

  // Landscape 16:9: practically nothing moves, and the font stays.
  testing_support::TestWorld l;
  // 16:9 is the aspect at which the factor reaches zero. Only the rounding of 1.777778 is left,
  // hence the tolerance on y below.
  testing_support::StartGameScene(l, 1920, 1080, 3);
  UI& lui = *Controller::it.Get()->ui.Get();
  EXPECT_NEAR(l.engine.Find("communique", true)->transform().localPosition.y, 200, 1e-3f);
  EXPECT_EQ(lui.communique.Get()->fontSize, 110);
  EXPECT_EQ(lui.scoreText.Get()->transform().localPosition.x, 840);
}

// Fifteen sizes in two orientations make 30 worlds, and each is checked twice: during the run and
// with the end screen up.
TEST(UITest, EveryElementStaysInsideTheScreenAtEveryShape) {
  const std::pair<int, int> sizes[] = {{480, 320},   {640, 480},   {1280, 720}, {1920, 1080}, {2400, 1080},
                                       {3840, 2160}, {2560, 1080}, {1024, 768}, {320, 480},   {540, 960},
                                       {720, 1280},  {1080, 2400}, {768, 1024}, {1080, 2340}, {2160, 3840}};
  for (const auto& [width, height] : sizes) {
    for (int orientation : {1, 3}) {
      // The asked orientation may not be the screen's shape (a desktop window of a fixed size).
      testing_support::TestWorld w;
      testing_support::StartGameScene(w, width, height, orientation);
      UI& ui = *Controller::it.Get()->ui.Get();
      ui.communique.Get()->text = "Boost: x1.05";
      for (int screen = 0; screen < 2; ++screen) {
        if (screen == 1) ui.Death(1234);
        std::vector<platform::UiElement*> elements;
        w.engine.Find("Canvas")->GetComponentsInChildren(elements, true);
        // An empty or short list would let the loop below pass without checking anything.
        ASSERT_GE(elements.size(), screen == 0 ? 2u : 8u);
        for (platform::UiElement* e : elements) {
          platform::Vec2 mn, mx;
          ASSERT_TRUE(e->ScreenRect(mn, mx));
          // A phone turns its screen to the orientation asked; a desktop window may not.
          const platform::Screen& s = w.engine.GetScreen();
          const std::string where = std::to_string(s.width) + "x" + std::to_string(s.height) + " orientation " +
                                    std::to_string(orientation) + " " + e->gameObject().Name();
          // The bounds come from the engine's current screen, not from the asked width and height,
          // because the orientation may have swapped them. A hundredth of a pixel allows for float
          // rounding.
          EXPECT_GE(mn.x, -0.01f) << where;
          EXPECT_GE(mn.y, -0.01f) << where;
          EXPECT_LE(mx.x, static_cast<float>(s.width) + 0.01f) << where;
          EXPECT_LE(mx.y, static_cast<float>(s.height) + 0.01f) << where;
        }
      }
    }
  }
}

TEST(UITest, WorkedLayoutExampleInPortrait) {
  // The factor at aspect 0.5625 moves y 540 to 951.9332 and 100 to 176.2839.
  const float factor = (1.777778f - 0.5625f) * 338.9621f;
  // The factor is 1.215278 * 338.9621 = 411.9332, the same number the layout test above compares
  // the scene with. Each y gets its share of it: all of it at 540, 76.2839 at 100.
  EXPECT_NEAR(540 + factor * (540 / 540.0f), 951.9332f, 1e-3f);
  EXPECT_NEAR(100 + factor * (100 / 540.0f), 176.2839f, 1e-3f);
  EXPECT_NEAR((0.5625f - 0.5f) * -550.0f + 296.0f, 261.625f, 1e-4f);
}

TEST(UITest, AMessageHoldsOneSecondThenFades) {
  GameWorld w;
  UI& ui = w.ui();
  platform::Text& line = *ui.communique.Get();
  // Starts red and fully transparent, so the checks can tell that the message sets only alpha and
  // keeps the colour.
  line.color = {1, 0, 0, 0};
  w.engine.StartTask(w.controller(), ui.Communique("Bad"));
  EXPECT_EQ(line.text, "Bad");
  EXPECT_EQ(line.color, (platform::Color{1, 0, 0, 1}));
  // A frame is 0.02 s, so 49 frames stay just inside the hold and two more reach 1.02 s.
  w.Frames(49);  // 0.98 s
  EXPECT_EQ(line.color.a, 1.0f);
  w.Frames(2);  // past 1 s: fading
  EXPECT_LT(line.color.a, 1.0f);
  EXPECT_EQ(line.color.r, 1.0f);
  w.Frames(30);
  // The fade is not clamped at zero: alpha ends slightly negative, and by then the task has
  // finished.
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
  // The buttons answer from t = 0.8 on, that value included. Just below it neither call may load a
  // scene.
  Controller::t = 0.79f;
  w.ui().Quit();
  w.ui().Continue();
  w.Frames(1);
  EXPECT_EQ(builds, 0);
  EXPECT_EQ(w.engine.SceneIndex(), scenes::kGameScene);
  Controller::t = 0.8f;
  // Gives the controller a running task, so the count of zero after Quit proves that Quit stopped
  // it.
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
  // A score no fresh run has, so the zero after Continue shows a real reset.
  w.controller().score = 99;
  w.map().routeFirst = 0;
  w.controller().Event(false);
  w.Frames(60);
  // The music fades along with the end screen: its volume is the complement of t.
  EXPECT_EQ(source.volume, 1 - Controller::t);
  EXPECT_FALSE(source.Playing()) << "stopped when the fade ends";
  w.engine.Find("Continue")->GetComponent<platform::PointerEvents>()->onClick();
  // Clip and volume change within the click itself, before the frame that loads the new run.
  EXPECT_EQ(source.volume, 1.0f);
  EXPECT_EQ(source.clip, gameClip);
  EXPECT_TRUE(source.Playing());
  w.Frames(1);
  EXPECT_FALSE(Controller::death);
  EXPECT_EQ(w.controller().score, 0);
  EXPECT_EQ(w.controller().speed, 1.0f);
  EXPECT_EQ(w.controller().playerPosition, 1);
  EXPECT_EQ(Controller::music.Get(), &music);
  // The static reference outlives this world, so it is cleared by hand.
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
  // Left low, as a fade would leave it, to show that Quit restores full volume.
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
  // Quit obeys t in this world too, so it is set past the 0.8 limit once the world exists.
  Controller::t = 1;
  silent.ui().Quit();  // no music object: only the scene changes
  silent.Frames(1);
  EXPECT_EQ(silent.engine.SceneIndex(), scenes::kMenuScene);
  EXPECT_EQ(silent.engine.ErrorCount(), 0);
}
