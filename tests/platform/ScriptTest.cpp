/*
 * Checks the headless script language from its text to its effect on a scene. Script::Parse turns
 * lines into commands or stops with a message naming the file and line, and the backend of a
 * TestWorld then runs the commands as the engine steps through frames. Small components in the
 * scene note the input they see in each frame, so the tests can compare whole timelines. The
 * script is handed to the backend before the frames run, and a command that fails at run time
 * shows up through Failed and Failure.
 */
#include "platform/Ui.h"
#include "platform/headless/Script.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

using namespace platform;
using testing_support::TestWorld;

TEST(ScriptTest, BadLinesNameTheFileLineAndWhatWasExpected) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"wait\n", "s.txt:1: expected 'wait N'"},
      {"# fine\nwait 0\n", "s.txt:2: expected 'wait N'"},
      {"touch 0.5 1.5 3\n", "s.txt:1: expected a viewport coordinate from 0 to 1, got '1.5'"},
      {"touch 0.5 0.5\n", "s.txt:1: expected 'touch X Y FRAMES'"},
      {"key up 3\n", "s.txt:1: expected 'key left|right|space FRAMES'"},
      {"swipe 0 0 1 1 1\n", "s.txt:1: a swipe takes at least 2 frames"},
      {"click\n", "s.txt:1: expected 'click NAME'"},
      {"expect scoreText\n", "s.txt:1: expected 'expect NAME TEXT'"},
      {"jump 3\n", "s.txt:1: unknown command 'jump'"},
      {"press space\n", "s.txt:1: expected 'press up|down|left|right|tab|backtab|enter'"},
      {"pad hold up 3\n", "s.txt:1: expected 'pad plug', 'pad unplug', 'pad hold left|right|a FRAMES'"},
      {"pad press x\n", "s.txt:1: expected 'pad plug'"},
      {"pad hold a 0\n", "s.txt:1: expected a frame count of 1 or more, got '0'"},
      {"await window Highscore\n", "s.txt:1: expected 'await window NAME FRAMES'"},
      {"await window 40\n", "s.txt:1: expected 'await window NAME FRAMES'"},
      {"await label x 40\n", "s.txt:1: expected 'await window NAME FRAMES' or 'await message TEXT FRAMES'"},
      {"await message Error 0\n", "s.txt:1: expected a frame count of 1 or more, got '0'"},
  };
  for (const auto& c : cases) {
    Script s;
    std::string error;
    EXPECT_FALSE(Script::Parse(c.text, "s.txt", s, error)) << c.text;
    // rfind from position 0 matches only a prefix, so a table entry may leave off the end of the
    // message.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
  std::string error;
  Script s;
  // A file that cannot be read has no line to point at, so the message carries just the path.
  EXPECT_FALSE(Script::Load("/nonexistent/run.txt", s, error));
  EXPECT_EQ(error, "/nonexistent/run.txt: cannot read the script file");
}

namespace {
// Adds one string per update, empty when there is no input, so entry i of seen belongs to frame i.
// The parts are appended in a fixed order, which is why a left key and an escape in one frame read
// "leftesc".
struct Recorder : ComponentOf<Recorder> {
  std::vector<std::string> seen;
  void Update() override {
    const Input& in = gameObject().engine().GetInput();
    std::string s;
    if (in.touchCount) {
      const Touch& t = in.GetTouch(0);
      s = "touch " + std::to_string(static_cast<int>(t.position.x)) + " " + std::to_string(static_cast<int>(t.phase));
    }
    if (in.keyLeft) s += "left";
    if (in.escapePressed) s += "esc";
    seen.push_back(s);
  }
};
}  // namespace

TEST(ScriptTest, TimedCommandsTakeFramesAndInstantOnesHappenInTheirFrame) {
  TestWorld w;
  w.engine.SetScreenSize(100, 200);
  auto& rec = w.engine.CreateObject("rec").AddComponent<Recorder>();
  GameObject& label = w.engine.CreateObject("label");
  label.AddComponent<Text>().text = "ok";
  int clicks = 0;
  label.AddComponent<PointerEvents>().onClick = [&] { ++clicks; };
  Script s;
  std::string error;
  // Counting from 0 on a screen 100 wide: the wait fills frame 0, and the touch gives x 25 in
  // frames 1 to 3. Escape and click take no frame of their own and share frame 4 with the
  // one-frame left key. The swipe covers frames 5 and 6, going from x 0 to x 100, and frame 7 has
  // no input left, only the expectation.
  ASSERT_TRUE(Script::Parse(
      "wait 1\ntouch 0.25 0.5 3\nescape\nclick label\nkey left 1\nswipe 0 0 1 0 2\nexpect label ok\n", "s", s, error))
      << error;
  w.backend.SetScript(s);
  w.Frames(8);
  // A swipe of two frames has just a start and an end, so Moved does not appear in the expected
  // list.
  const int began = static_cast<int>(TouchPhase::Began), stationary = static_cast<int>(TouchPhase::Stationary),
            ended = static_cast<int>(TouchPhase::Ended), moved = static_cast<int>(TouchPhase::Moved);
  (void)moved;
  EXPECT_EQ(rec.seen,
            std::vector<std::string>({"", "touch 25 " + std::to_string(began), "touch 25 " + std::to_string(stationary),
                                      "touch 25 " + std::to_string(ended), "leftesc",
                                      "touch 0 " + std::to_string(began), "touch 100 " + std::to_string(ended), ""}));
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(w.backend.ScriptDone());
  EXPECT_FALSE(w.backend.Failed());
}

TEST(ScriptTest, AFailedExpectationSaysWhatDiffered) {
  TestWorld w;
  w.engine.CreateObject("scoreText").AddComponent<Text>().text = "12";
  Script s;
  std::string error;
  ASSERT_TRUE(Script::Parse("expect scoreText 13\n", "run.txt", s, error));
  w.backend.SetScript(s);
  w.Frames(1);
  EXPECT_EQ(w.backend.Failure(), "run.txt:1: expected 'scoreText' to show \"13\", it shows \"12\"");
  Script missing;
  // Parsing accepts a name with no object behind it. The object is looked up when the command
  // runs, so the failure comes in the first frame.
  ASSERT_TRUE(Script::Parse("click Nothing\n", "run.txt", missing, error));
  TestWorld w2;
  w2.backend.SetScript(missing);
  w2.Frames(1);
  EXPECT_EQ(w2.backend.Failure(), "run.txt:1: no object named 'Nothing' in the scene");
}

TEST(ScriptTest, AHashStartsACommentOutsideQuotesOnly) {
  Script s;
  std::string error;
  ASSERT_TRUE(Script::Parse("type name \"Ann # Lee\"  # her name\nexpect name Ann # Lee\nhover Options# \"x\"\n", "s",
                            s, error))
      << error;
  // The quoted hash stays in the text, while the unquoted one ends its line and the space before
  // it is dropped, leaving "Ann". A hash directly after a name cuts too, so the quoted x behind
  // Options is not read as text.
  ASSERT_EQ(s.commands.size(), 3u);
  EXPECT_EQ(s.commands[0].text, "Ann # Lee");
  EXPECT_EQ(s.commands[1].text, "Ann");
  EXPECT_EQ(s.commands[2].name, "Options");
  EXPECT_EQ(s.commands[2].text, "");
}

TEST(ScriptTest, AScriptedGamepadIsPluggedInHeldPressedAndPulledOut) {
  TestWorld w;
  struct Seen : ComponentOf<Seen> {
    std::vector<std::string> frames;
    void Update() override {
      const Input& in = gameObject().engine().GetInput();
      std::string s = std::to_string(in.gamepads);
      if (in.padLeft) s += " left";
      if (in.padRight) s += " right";
      if (in.padFlip) s += " flip";
      if (in.NavPressed(Nav::Up)) s += " up";
      if (in.NavPressed(Nav::Activate)) s += " activate";
      if (in.NavPressed(Nav::Previous)) s += " previous";
      if (in.escapePressed) s += " back";
      frames.push_back(s);
    }
  };
  auto& seen = w.engine.CreateObject("seen").AddComponent<Seen>();
  Script s;
  std::string error;
  ASSERT_TRUE(
      Script::Parse("press backtab\nwait 1\npad plug\npad hold left 2\npad press up\npad press a\nwait 1\n"
                    "pad press b\npad hold a 1\npad unplug\nwait 1\npad hold right 1\n",
                    "s", s, error))
      << error;
  w.backend.SetScript(s);
  w.Frames(7);
  EXPECT_EQ(seen.frames,
            std::vector<std::string>({"0 previous", "1 left", "1 left", "1 up activate", "1 flip back", "0", "0"}));
  EXPECT_TRUE(w.backend.Failed());
  EXPECT_EQ(w.backend.Failure(), "s:12: no gamepad is plugged in ('pad plug' first)");
}

namespace {
// Shows its label's text after a number of frames.
struct LateText : ComponentOf<LateText> {
  int frames = 0;
  void Update() override {
    // True once, on the update that takes the count from 1 to 0; a count left at 0 goes to -1 and
    // does not fire. Account is still inactive when it is looked up here.
    if (--frames == 0) {
      gameObject().GetComponent<Text>()->text = "Name already in use";
      gameObject().engine().Find("Account", true)->SetActive(true);
    }
  }
};
}  // namespace

TEST(ScriptTest, AwaitWaitsForAWindowOrAMessageAndFailsWhenTheyNeverCome) {
  TestWorld w;
  GameObject& message = w.engine.CreateObject("communique");
  message.AddComponent<Text>().text = "Connecting to server";
  message.AddComponent<LateText>().frames = 5;
  w.engine.CreateObject("Account").SetActive(false);
  Script s;
  std::string error;
  // Account is activated in the same update that changes the message, so one frame is enough for
  // the second await.
  ASSERT_TRUE(
      Script::Parse("await message \"Name already in use\" 20\nawait window Account 1\nexpect communique "
                    "\"Name already in use\"\n",
                    "s", s, error))
      << error;
  w.backend.SetScript(s);
  // With LateText starting at 5, the text changes in the fifth frame, which is frame 4 when
  // counting from 0. The script ends in frame 7, so eight frames have run by then.
  int frames = 0;
  // The cap of 40 ends the loop if the script neither finishes nor fails.
  while (!w.backend.ScriptDone() && !w.backend.Failed() && frames < 40) {
    w.engine.Frame();
    ++frames;
  }
  w.engine.Frame();
  EXPECT_FALSE(w.backend.Failed()) << w.backend.Failure();
  // Shown in frame 4 and seen in frame 5; the window is checked in frame 6 and
  // the expectation in frame 7.
  EXPECT_EQ(frames, 8);

  // Parsing into s again replaces the commands of the first script.
  ASSERT_TRUE(Script::Parse("await window Nowhere 3\nexpect communique never\n", "late.txt", s, error));
  TestWorld w2;
  w2.backend.SetScript(s);
  w2.Frames(10);
  // The timeout stops the script: the expectation after it, whose object does not exist in this
  // world, adds no message of its own, and the script counts as done as well as failed.
  EXPECT_EQ(w2.backend.Failure(), "late.txt:1: waited 3 frames for 'Nowhere' to be shown");
  EXPECT_TRUE(w2.backend.ScriptDone());
}
