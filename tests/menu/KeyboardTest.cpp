// The menu without a mouse: every window by the keyboard's arrows, Tab,
// Enter and Escape, and by a gamepad, with the highlight colours right.
#include "support/MenuWorld.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

namespace {

using testing_support::MenuWorld;

struct Keys : MenuWorld {
  // Options "10010": portrait; "10000": landscape.
  explicit Keys(int width = 540, int height = 960, const char* options = "10010") : MenuWorld(options, false) {
    engine.SetScreenSize(width, height);
    engine.Frame();
  }
  // Runs the script (one press per line, each in a frame of its own) and
  // returns where the focus went, in order.
  std::string Do(const std::string& lines) {
    std::string text;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) text += line + "\nwait 1\n";
    platform::Script s;
    std::string error;
    EXPECT_TRUE(platform::Script::Parse(text, "keys", s, error)) << error;
    backend.SetScript(s);
    const std::size_t from = engine.GetTrace().Captured().size();
    while (!backend.ScriptDone()) engine.Frame();
    engine.Frame();
    EXPECT_FALSE(backend.Failed()) << backend.Failure();
    std::istringstream trace(engine.GetTrace().Captured().substr(from));
    std::string moves;
    for (std::string line; std::getline(trace, line);) {
      const auto j = nlohmann::json::parse(line);
      if (j["ev"] == "focus") moves += (moves.empty() ? "" : " ") + j["name"].get<std::string>();
    }
    return moves;
  }
  std::string Focus() {
    platform::GameObject* f = engine.KeyFocus();
    return f ? f->Name() : "";
  }
  static std::string Repeat(const std::string& line, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += line + "\n";
    return s;
  }
};

TEST(MenuKeys, TabFollowsTheLayoutOfTheMainWindowInBothOrientations) {
  Keys portrait;
  EXPECT_EQ(portrait.Do(Keys::Repeat("press tab", 10)),
            "Play WindowShow:Difficulty WindowShow:Controls WindowShow:Orientation SkinShow:Skins HighscoreShow "
            "VideoTutorial Music Quit Play");
  // Landscape: the title and Play on the left, the grid on the right; Play
  // stands level with the grid's last row.
  Keys landscape(1280, 720, "10000");
  EXPECT_EQ(landscape.Do(Keys::Repeat("press tab", 10)),
            "WindowShow:Difficulty WindowShow:Controls WindowShow:Orientation SkinShow:Skins HighscoreShow "
            "VideoTutorial Play Music Quit WindowShow:Difficulty");
}

TEST(MenuKeys, EachOptionWindowOpensChoosesAndGoesBackByKeys) {
  Keys k;
  // Difficulty: down to Hard, Enter; the old choice loses the selected colour
  // and the new one keeps it once the focus moves on.
  k.Do("press tab\npress down\npress enter");
  EXPECT_EQ(k.Shown(), "Difficulty");
  EXPECT_EQ(k.Do("press tab\npress down\npress down\npress down\npress enter\npress down"),
            "buttonReturn Difficulty:0 Difficulty:1 Difficulty:2 Symbols");
  EXPECT_EQ(k.Options(), "12010");
  EXPECT_EQ(k.TextOf("textDifficulty"), "Three colors can blend");
  const platform::Color select = k.menu().colorSelect, plain = k.ImageOf("Difficulty:1").color;
  EXPECT_EQ(k.ImageOf("Difficulty:2").color, select);
  EXPECT_EQ(k.ImageOf("Difficulty:0").color, plain);
  // The symbols option below, kept apart from the options string.
  k.Do("press enter");
  EXPECT_EQ(k.prefs.GetInt("SymbolsOff"), 1);
  EXPECT_EQ(k.menu().textSymbols.Get()->text, "Symbols: off");
  k.Do("press enter");
  EXPECT_EQ(k.prefs.GetInt("SymbolsOff"), 0);
  EXPECT_EQ(k.menu().textSymbols.Get()->text, "Symbols: on");
  EXPECT_EQ(k.Options(), "12010") << "five digits still";
  k.Do("escape");
  EXPECT_EQ(k.Shown(), "Main");

  // Controls: Tab through to Swipes. After a window change the first press
  // shows the focus on the window's first control.
  EXPECT_EQ(k.Do("press tab\npress tab\npress tab\npress enter"), "Play WindowShow:Difficulty WindowShow:Controls");
  EXPECT_EQ(k.Shown(), "Controls");
  EXPECT_EQ(k.Do("press tab\npress tab\npress tab\npress enter"), "buttonReturn Control:0 Control:1");
  EXPECT_EQ(k.Options(), "12110");
  k.Do("escape");
  // Screen: Shift+Tab back from Play, then Auto-rotate.
  EXPECT_EQ(k.Do("press tab\npress backtab\npress backtab\npress backtab\npress backtab\npress backtab\n"
                 "press backtab\npress enter"),
            "Play Quit Music VideoTutorial HighscoreShow SkinShow:Skins WindowShow:Orientation");
  EXPECT_EQ(k.Shown(), "Orientation");
  k.Do("press down\npress down\npress down\npress down\npress enter");
  EXPECT_EQ(k.Options(), "12120");
  k.Do("escape");
  EXPECT_EQ(k.Shown(), "Main");
  EXPECT_EQ(k.Stack(), "");
}

TEST(MenuKeys, SkinsBoardAccountMessageMusicAndTutorialByKeys) {
  Keys k;
  k.Do("press tab\npress down\npress down\npress right\npress enter");
  EXPECT_EQ(k.Shown(), "Skins");
  const auto skin = k.menu().SkinChoosen();
  k.Do("press tab\n" + Keys::Repeat("press down", 3) + "press right\npress enter");
  EXPECT_NE(k.menu().SkinChoosen(), skin) << "a chevron moved the carousel";
  k.Do("escape");
  // The board without a name opens the account window: type, confirm, read
  // the message, close it with Enter on OK. Tab leaves the field for the
  // button beside it, which opens the keys on screen on their first key;
  // their done key leads back on to the confirm control.
  k.Do("press tab\n" + Keys::Repeat("press down", 3) + "press enter");
  EXPECT_EQ(k.Shown(), "Account");
  EXPECT_EQ(k.Do("press tab\npress down\npress enter"), "buttonReturn inputName");
  EXPECT_NE(k.engine.FocusedInputField(), nullptr) << "Enter on the field types into it";
  EXPECT_EQ(k.Do("type inputName Al\npress tab\npress enter"), "KeysName Key:a");
  EXPECT_EQ(k.Shown(), "Keys");
  EXPECT_EQ(k.Do(Keys::Repeat("press down", 5) + Keys::Repeat("press right", 3)),
            "Key:i Key:q Key:y Key:6 Key:Shift Key:Space Key:Erase Key:Done");
  EXPECT_EQ(k.Do("press enter"), "AccountConnectTry");
  EXPECT_EQ(k.Shown(), "Account");
  k.Do("press enter");
  EXPECT_EQ(k.Shown(), "Communique");
  EXPECT_EQ(k.TextOf("communique"), "Name is too short");
  k.Do("press tab\npress enter");
  EXPECT_EQ(k.Shown(), "Account");
  k.Do("escape");
  EXPECT_EQ(k.Shown(), "Main");
  // Music off by Enter, and "How to play": with no address set, the guide.
  k.Do("press tab\n" + Keys::Repeat("press down", 4) + "press enter");
  EXPECT_EQ(k.Options()[0], '0');
  EXPECT_TRUE(k.engine.AudioPaused());
  k.Do("press up\npress right\npress enter");
  EXPECT_EQ(k.Shown(), "Guide");
  EXPECT_TRUE(k.backend.openedUrls.empty());
}

TEST(MenuKeys, AGamepadDrivesTheMenuTheSameWay) {
  Keys k;
  k.Do("pad plug\npad press down\npad press down\npad press a");
  EXPECT_EQ(k.Shown(), "Difficulty");
  EXPECT_EQ(k.Do("pad press down\npad press down\npad press down\npad press a"),
            "buttonReturn Difficulty:0 Difficulty:1");
  EXPECT_EQ(k.Options(), "11010");
  k.Do("pad press b");
  EXPECT_EQ(k.Shown(), "Main");
}

}  // namespace
