// The menu start and its options, through whole frames of the real menu scene.
#include "support/MenuWorld.h"

#include "platform/Render.h"

#include <gtest/gtest.h>

using namespace game;
using testing_support::MenuWorld;

namespace {
// Returns null when no player exists, as with the music off, so callers check the pointer before
// they use it.
platform::AudioSource* MusicSource() {
  Music* m = Controller::music.Get();
  return m ? m->audioSource.Get() : nullptr;
}
}  // namespace

// With nothing stored, the menu writes "10010". The digits stand, in order, for music, difficulty,
// controls, orientation and skin.
TEST(MainMenuTest, FirstStartStoresTheDefaultsAndStacksTheThreeOptionWindows) {
  MenuWorld w;
  MainMenu& m = w.menu();
  EXPECT_EQ(w.Options(), "10010");
  EXPECT_EQ(w.Shown(), "Orientation");
  // The stack lists the windows under the shown one, the lowest first. Each Escape below takes the
  // last: Controls, then Difficulty, then Main, which leaves it empty.
  EXPECT_EQ(w.Stack(), "Main,Difficulty,Controls");
  EXPECT_TRUE(w.ReturnShown());
  EXPECT_EQ(w.Count("\"ev\":\"window\",\"name\":\"Difficulty\""), 1);
  EXPECT_EQ(w.Count("\"ev\":\"scene\",\"index\":0"), 1);

  // The game clock stands still in the menu. Play sets the scale back to 1.
  EXPECT_EQ(w.engine.GetTime().timeScale, 0);
  EXPECT_EQ(w.engine.GetTime().targetFrameRate, 50);
  EXPECT_FALSE(w.engine.AudioPaused());
  ASSERT_NE(MusicSource(), nullptr);
  EXPECT_TRUE(MusicSource()->Playing()) << "the template plays the menu music by itself";
  EXPECT_EQ(m.iconMusic.Get()->sprite, m.spriteMusic[1]);
  EXPECT_EQ(Info::difficulty, 0);
  EXPECT_EQ(m.textDifficulty.Get()->text, "Colors doesn't blend");
  EXPECT_EQ(w.ImageOf("Difficulty:0").color, m.colorSelect);
  EXPECT_NE(w.ImageOf("Difficulty:1").color, m.colorSelect);
  EXPECT_EQ(Info::control, 0);
  EXPECT_EQ(m.imagePhone.Get()->sprite, m.spritePhone[0]);
  EXPECT_EQ(w.engine.Orientation(), 1);
  EXPECT_EQ(Info::skin.Get(), m.playerSkins[0].Get());
  EXPECT_EQ(Info::scoresBest, (std::array<std::int32_t, 3>{0, 0, 0}));
  EXPECT_EQ(Info::username, "");
  EXPECT_EQ(m.mainInfo.Get()->text, "");
  EXPECT_EQ(Interface::colorEnter, m.colorImage);
  EXPECT_EQ(Interface::colorEnterText, m.colorText);

  // Back through the controls and difficulty windows to the main one.
  w.Escape();
  EXPECT_EQ(w.Shown(), "Controls");
  w.Escape();
  w.Escape();
  EXPECT_EQ(w.Shown(), "Main");
  EXPECT_EQ(w.Stack(), "");
  EXPECT_FALSE(w.ReturnShown());
  EXPECT_TRUE(w.Object("Main").ActiveSelf());
  // Closed windows are only deactivated; they are still found by name.
  for (const char* window : {"Difficulty", "Controls", "Orientation"}) EXPECT_FALSE(w.Object(window).ActiveSelf());
}

TEST(MainMenuTest, ALaterStartAppliesTheStoredOptionsScoresAndNameAndOpensNothing) {
  // Clears the statics earlier tests may have filled, so that the values read below come from the
  // stored preferences.
  testing_support::ResetSharedState();
  // "02110" means music off, difficulty 2, controls 1, orientation 1 and skin 0. With false the
  // world has not run its first frame, so the scores and name below are stored before the menu
  // starts and reads them.
  MenuWorld w("02110", false);
  w.prefs.SetInt("Score0", 3);
  w.prefs.SetInt("Score2", 57);
  w.prefs.SetString("Username", "Ann");
  w.engine.Frame();
  MainMenu& m = w.menu();
  EXPECT_TRUE(w.engine.AudioPaused());
  EXPECT_EQ(m.iconMusic.Get()->sprite, m.spriteMusic[0]);
  EXPECT_EQ(Controller::music.Get(), nullptr);
  EXPECT_EQ(Info::difficulty, 2);
  EXPECT_EQ(m.textDifficulty.Get()->text, "Three colors can blend");
  EXPECT_EQ(Info::control, 1);
  EXPECT_EQ(m.imagePhone.Get()->sprite, m.spritePhone[1]);
  EXPECT_EQ(w.engine.Orientation(), 1);
  EXPECT_EQ(w.Shown(), "Main");
  EXPECT_EQ(w.Stack(), "");
  EXPECT_FALSE(w.ReturnShown());
  EXPECT_EQ(w.Options(), "02110");
  EXPECT_EQ(Info::scoresBest, (std::array<std::int32_t, 3>{3, 0, 57}));
  // The best shown is that of the stored difficulty, 2, so 57 and not the 3 of difficulty 0.
  EXPECT_EQ(m.mainInfo.Get()->text, "Ann\nBest: 57");
}

TEST(MainMenuTest, OptionChoicesStoreTheirDigitAndMoveTheSelection) {
  MenuWorld w("10010");
  MainMenu& m = w.menu();
  // Taken while difficulty 0 is selected, as the reference for what a deselected option must
  // return to.
  const platform::Color unselected = w.ImageOf("Difficulty:1").color;
  w.Press("WindowShow:Difficulty");
  // A baseline: the next press must add no preference write at all.
  const int writes = w.Count("\"ev\":\"prefs\"");
  w.Press("Difficulty:0");  // already selected: nothing stored or redrawn
  EXPECT_EQ(w.Count("\"ev\":\"prefs\""), writes);
  w.Press("Difficulty:2");
  EXPECT_EQ(w.Options(), "12010");
  EXPECT_EQ(Info::difficulty, 2);
  EXPECT_EQ(m.textDifficulty.Get()->text, "Three colors can blend");
  EXPECT_EQ(w.ImageOf("Difficulty:2").color, m.colorSelect) << "keeps the selection after the pointer left";
  EXPECT_EQ(w.ImageOf("Difficulty:0").color, unselected);

  // The controls run in full even for the stored value.
  w.ImageOf("Control:0").color = {0, 1, 0, 1};
  // Unlike the difficulty, choosing the stored control again writes and paints. The green set just
  // before makes the repaint visible.
  w.Press("Control:0");
  // The first of the two writes of this same string came from Difficulty:2 above, the second from
  // this press.
  EXPECT_EQ(w.Count("\"key\":\"Options\",\"value\":\"12010\""), 2) << "stored again";
  EXPECT_EQ(w.ImageOf("Control:0").color, m.colorSelect) << "repainted";
  w.Press("Control:1");
  EXPECT_EQ(w.Options(), "12110");
  EXPECT_EQ(Info::control, 1);
  EXPECT_EQ(m.imagePhone.Get()->sprite, m.spritePhone[1]);

  // The stored digit is the button's number, not the screen code: button 0 gives code 3, button 1
  // code 1 and button 2 code 5. Portrait comes last because the width check after the loop needs
  // it.
  const struct {
    const char* button;
    int code;
    const char* stored;
  } shapes[] = {{"Orientation:0", 3, "12100"}, {"Orientation:2", 5, "12120"}, {"Orientation:1", 1, "12110"}};
  for (const auto& s : shapes) {
    w.Press(s.button);
    EXPECT_EQ(w.engine.GetScreen().orientation, s.code) << s.button;
    EXPECT_EQ(w.Options(), s.stored) << s.button;
    EXPECT_EQ(w.ImageOf(s.button).color, m.colorSelect) << s.button;
  }
  EXPECT_EQ(w.engine.GetScreen().width, 540) << "back in portrait";
}

TEST(MainMenuTest, MusicOffPausesAllAudioAndDestroysThePlayerOnMakesANewOne) {
  MenuWorld w("10010");
  MainMenu& m = w.menu();
  Music* first = Controller::music.Get();
  ASSERT_NE(first, nullptr);
  // Only the first digit flips; the other four must stay as they were.
  w.Press("Music");
  EXPECT_EQ(w.Options(), "00010");
  EXPECT_TRUE(w.engine.AudioPaused());
  EXPECT_EQ(m.iconMusic.Get()->sprite, m.spriteMusic[0]);
  EXPECT_EQ(Controller::music.Get(), nullptr);
  w.Press("Music");
  EXPECT_EQ(w.Options(), "10010");
  EXPECT_FALSE(w.engine.AudioPaused());
  EXPECT_EQ(m.iconMusic.Get()->sprite, m.spriteMusic[1]);
  ASSERT_NE(Controller::music.Get(), nullptr);
  EXPECT_TRUE(MusicSource()->Playing());
  // Only one player ever: a new menu start finds it and keeps it.
  w.engine.LoadScene(0);
  // The frames let the load happen and the new menu start, which is where a second player could
  // appear.
  w.Frames(2);
  int players = 0;
  for (platform::GameObject* r : w.engine.Roots())
    if (!r->IsTemplate() && r->GetComponent<Music>()) ++players;
  EXPECT_EQ(players, 1);
}

TEST(MainMenuTest, PlayStartsTheClockLoadsTheGameAndSwitchesToTheGameMusic) {
  // The same path with music on and off: only the first may touch a clip, the second must run with
  // no player at all.
  for (const char* options : {"10010", "00010"}) {
    MenuWorld w(options);
    w.Press("Play");
    EXPECT_EQ(w.engine.GetTime().timeScale, 1) << options;
    EXPECT_EQ(w.engine.SceneIndex(), 1) << options;
    ASSERT_NE(Controller::it.Get(), nullptr);
    if (options[0] == '1') {
      ASSERT_NE(MusicSource(), nullptr);
      // Clip 0 is the menu's loop and clip 1 the game's. Only the one in use is kept ready.
      const auto& clips = Controller::music.Get()->audioClips;
      EXPECT_EQ(MusicSource()->clip, clips[1]);
      EXPECT_TRUE(MusicSource()->Playing());
      EXPECT_NE(clips[1]->Ready(), nullptr) << "the game's loop is ready in the frame of the switch";
      EXPECT_EQ(clips[0]->Ready(), nullptr) << "the menu's loop is given back in a run";
    } else {
      EXPECT_EQ(Controller::music.Get(), nullptr) << "silence";
    }
    // The menu held the clock at scale 0, so a growing time proves that Play released it.
    const double t = w.engine.GetTime().time;
    w.Frames(5);
    EXPECT_GT(w.engine.GetTime().time, t) << "the game clock runs";
  }
}

TEST(MainMenuTest, QuitEndsTheProgramAndTheTutorialOpensOnlyWebAddresses) {
  MenuWorld w("10010");
  MainMenu& m = w.menu();
  m.tutorialUrl = "https://videos.test/watch?v=gyro";
  w.Press("VideoTutorial");
  ASSERT_EQ(w.backend.openedUrls.size(), 1u);
  EXPECT_EQ(w.backend.openedUrls[0], "https://videos.test/watch?v=gyro");
  EXPECT_EQ(w.Count("\"ev\":\"open-url\",\"url\":\"https://videos.test/watch?v=gyro\""), 1);
  // Each of these fails in its own way: another scheme or none, no host after the slashes, or a
  // space, quote or line break inside the address.
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "-h", "https://", "http:///x", "https://a b",
                          "https://a\"b", "https://a\nb", "ftp://videos.test"}) {
    m.tutorialUrl = bad;
    // Called directly, so a refused address must open nothing even without the button. The counts
    // after the loop still stand at the one good address.
    m.VideoTutorial();
    EXPECT_FALSE(MainMenu::OpenableUrl(bad)) << bad;
  }
  EXPECT_EQ(w.backend.openedUrls.size(), 1u);
  EXPECT_EQ(w.Count("\"ev\":\"open-url\""), 1);
  EXPECT_FALSE(MainMenu::OpenableUrl(""));
  // No address at all: the game's own guide instead, and back.
  m.tutorialUrl.clear();
  w.Press("VideoTutorial");
  EXPECT_EQ(w.backend.openedUrls.size(), 1u);
  EXPECT_TRUE(m.canvas.Get()->transform().Find(MainMenu::kGuideWindow)->gameObject().ActiveSelf());
  // Closes the guide again, so that the Quit button of the main window can be pressed below.
  m.Return();
  // The scheme is matched without regard to case, and a port, path or fragment is accepted.
  for (const char* good : {"http://videos.test", "HTTPS://Videos.Test/a#t=3", "https://127.0.0.1:8443/tutorial"})
    EXPECT_TRUE(MainMenu::OpenableUrl(good)) << good;

  EXPECT_FALSE(w.engine.QuitRequested());
  w.Press("Quit");
  EXPECT_TRUE(w.engine.QuitRequested());
}

// A stored options string the game never writes must not lock the player
// out: each step that reads a bad digit fails alone, nothing outside its
// table reaches Info, the text stays as it is and Play still starts a run.
TEST(MainMenuTest, ABrokenOptionsStringLeavesTheMenuUsable) {
  const struct {
    const char* options;
    bool music;             // the music digit is good and on
    const char* badButton;  // an option whose stored digit is bad
  } cases[] = {
      {"1x0", true, "Difficulty:1"},    // difficulty not a digit; orientation and skin missing
      {"19999", true, "Difficulty:1"},  // every digit but music outside its table
      {"123456", true, "Control:1"},    // control 3 and orientation 4 outside their tables; one digit too many
      {"", false, "Difficulty:1"},      // nothing to read at all
  };
  for (const auto& c : cases) {
    // Info must hold its starting values, since the checks below rely on a bad digit leaving them
    // untouched.
    testing_support::ResetSharedState();
    MenuWorld w(c.options, false);
    w.prefs.SetInt("Score2", 40);
    w.engine.Frame();
    MainMenu& m = w.menu();
    // A failed step is reported as an engine error and does not stop the start.
    EXPECT_GT(w.engine.ErrorCount(), 0) << c.options;
    EXPECT_EQ(w.Options(), c.options) << "left as it is";
    // In "123456" the difficulty digit is a good 2. In the other rows it is bad or missing, and
    // Info keeps the 2 it had after the reset.
    EXPECT_EQ(Info::difficulty, 2) << c.options;
    EXPECT_EQ(Info::control, 0) << c.options;
    EXPECT_EQ(Controller::music.Get() != nullptr, c.music) << c.options;
    EXPECT_EQ(Info::scoresBest[2], 40) << c.options << ": the later steps ran";
    EXPECT_EQ(m.mainInfo.Get()->text, "Best: 40") << c.options;
    // Even an empty stored string counts as a later start, so the option windows do not open.
    EXPECT_EQ(w.Shown(), "Main") << c.options;

    // A click on a bad digit's option does nothing; the menu goes on.
    w.Press(c.badButton);
    // The buttons pressed ask for difficulty 1 or control 1, so an unchanged 2 and 0 show that the
    // press had no effect.
    EXPECT_EQ(Info::difficulty, 2) << c.options;
    EXPECT_EQ(Info::control, 0) << c.options;
    EXPECT_EQ(w.Options(), c.options) << c.options;
    w.Press("Play");
    EXPECT_EQ(w.engine.SceneIndex(), 1) << c.options;
    ASSERT_NE(Controller::it.Get(), nullptr) << c.options;
    // Reads the slot of difficulty 2, where 40 was stored, so the run starts with a usable
    // difficulty.
    EXPECT_EQ(Info::ScoreBest(), 40) << c.options;
  }
}

TEST(MainMenuTest, TheUserLineShowsTheNameAndTheBestOfTheChosenDifficulty) {
  MenuWorld w("10010");
  MainMenu& m = w.menu();
  // The name brings its own line break even with no score after it, and a best of 0 is left out:
  // "Ann" with 0 gives "Ann\n", no name with 5 gives "Best: 5".
  const struct {
    const char* name;
    std::int32_t best;
    const char* line;
  } cases[] = {{"", 0, ""}, {"Ann", 0, "Ann\n"}, {"", 5, "Best: 5"}, {"Ann", 5, "Ann\nBest: 5"}};
  for (const auto& c : cases) {
    Info::username = c.name;
    // The stored difficulty is 0, so the line reads the first slot.
    Info::scoresBest = {c.best, 0, 0};
    m.UserUpdate();
    EXPECT_EQ(m.mainInfo.Get()->text, c.line);
  }
  // Every difficulty change shows that difficulty's best.
  Info::scoresBest = {5, 70, 0};
  // Difficulty 1 reads the second slot, 70. The name is still the "Ann" of the last case.
  w.Press("Difficulty:1");
  EXPECT_EQ(m.mainInfo.Get()->text, "Ann\nBest: 70");
  EXPECT_FALSE(m.HighscoreRefresh()) << "no board was loaded";
}

TEST(MainMenuTest, RunOptionsFromTheCommandLineAreStoredAsTheMenusOptions) {
  // With nothing stored, the defaults "10010" take difficulty 1 and control 1 and become "11110".
  // "02010" becomes "01110", its music still off. An empty string has no digits to replace and
  // stays empty.
  const struct {
    const char* stored;  // nullptr: none yet
    const char* after;
  } cases[] = {{nullptr, "11110"}, {"02010", "01110"}, {"", ""}};
  for (const auto& c : cases) {
    testing_support::ResetSharedState();
    MenuWorld w(c.stored, false);
    scenes::RunOptions run;
    run.difficulty = 1;
    run.control = 1;
    std::string error;
    // Applied before the first frame, because the menu reads its options as it starts.
    ASSERT_TRUE(scenes::ApplyRunOptions(w.engine, run, error)) << error;
    w.engine.Frame();
    EXPECT_EQ(w.Options(), c.after);
    EXPECT_EQ(Info::difficulty, 1) << "the run takes them even when the string cannot hold them";
    EXPECT_EQ(Info::control, 1);
    // In the first case nothing was stored before, and the string written for the run keeps the
    // three option windows from opening.
    EXPECT_EQ(w.Shown(), "Main") << "not a first start any more";
  }
}
