// The window stack, the back key, the message window and the return button.
#include "support/MenuWorld.h"

#include <gtest/gtest.h>

using namespace game;
using testing_support::MenuWorld;

// The stack lists the windows beneath the shown one, bottom first, and the shown window is not on
// it. Each row acts on the state the row before left, so the rows can't be reordered. The last one
// checks that Return on the main window with an empty stack changes nothing.
TEST(WindowsTest, TheStackFollowsOpeningsMessagesAndReturns) {
  MenuWorld w("10010");
  MainMenu& m = w.menu();
  platform::GameObject& a = w.Object("Difficulty");
  platform::GameObject& b = w.Object("Controls");
  const struct {
    std::function<void()> action;
    const char* shown;
    const char* stack;
    bool returnButton;
  } steps[] = {
      {[&] { m.WindowShow(&a); }, "Difficulty", "Main", true},
      {[&] { m.WindowShow(&b); }, "Controls", "Main,Difficulty", true},
      {[&] { m.Communique("Connecting to server"); }, "Communique", "Main,Difficulty,Controls", false},
      {[&] { m.Return(); }, "Controls", "Main,Difficulty", true},
      {[&] { m.Return(); }, "Difficulty", "Main", true},
      {[&] { m.Return(); }, "Main", "", false},
      {[&] { m.Return(); }, "Main", "", false},
  };
  int i = 0;
  for (const auto& s : steps) {
    s.action();
    w.engine.Frame();
    EXPECT_EQ(w.Shown(), s.shown) << "step " << i;
    EXPECT_EQ(w.Stack(), s.stack) << "step " << i;
    EXPECT_EQ(w.ReturnShown(), s.returnButton) << "step " << i;
    int active = 0;
    // The return button is a child of the canvas too, but it is no window, so it is left out of
    // the count.
    for (platform::Transform* child : m.canvas.Get()->transform().Children())
      if (child->gameObject().ActiveSelf() && child->gameObject().Name() != "buttonReturn") ++active;
    EXPECT_EQ(active, 1) << "one window at a time, step " << i++;
  }
  EXPECT_EQ(w.TextOf("communique"), "Connecting to server");
  EXPECT_EQ(w.Count("\"ev\":\"menu-message\",\"text\":\"Connecting to server\""), 1);
  // Two direct openings, one for the message and three returns make six; the seventh step has
  // nothing to return to and logs none.
  EXPECT_EQ(w.Count("\"ev\":\"window\""), 6) << "every WindowShow, the returns' included";

  // Opening a window that is already on the stack does not push the current one.
  m.WindowShow(&a);
  m.WindowShow(&b);
  m.WindowShow(&a);
  // Controls was not pushed, so Difficulty is now both the shown window and the top of the stack.
  EXPECT_EQ(w.Stack(), "Main,Difficulty");
  EXPECT_EQ(w.Shown(), "Difficulty");
}

// The block stops the player's ways back, the Escape key and the message's close control, but not
// a direct call of Return, which the client needs to close its own message when the answer comes.
TEST(WindowsTest, TheBackKeyAndTheMessagesOwnCloseDoNothingWhileARequestRuns) {
  MenuWorld w("10010");
  MainMenu& m = w.menu();
  w.Press("WindowShow:Controls");
  // What the score service client does around a request.
  m.ReturnBlock();
  m.Communique("Connecting to server");
  w.engine.Frame();
  w.Escape();
  EXPECT_EQ(w.Shown(), "Communique");
  w.Press("Return");
  EXPECT_EQ(w.Shown(), "Communique") << "the close control waits for the answer too";
  m.Return();  // the answer's own Return closes the message, and only it
  // ReturnBlock toggles: the first call set the block and this one lifts it. The calls must stay
  // paired, or the presses below would do nothing.
  m.ReturnBlock();
  EXPECT_EQ(w.Shown(), "Controls");
  EXPECT_EQ(w.Stack(), "Main");

  // Without a request both go back.
  m.Communique("Name is too short");
  w.Press("Return");
  EXPECT_EQ(w.Shown(), "Controls");
  w.Escape();
  EXPECT_EQ(w.Shown(), "Main");
  w.Press("WindowShow:Orientation");
  w.Press("buttonReturn");
  EXPECT_EQ(w.Shown(), "Main");
}

TEST(WindowsTest, PointerHighlightFollowsTheMenusButtonsAndClearsOnAWindowChange) {
  MenuWorld w("10010");
  MainMenu& m = w.menu();
  platform::Image& play = w.ImageOf("Play");
  const platform::Color before = play.color;
  auto* label = w.Object("Play").transform().Find("Text")->gameObject().GetComponent<platform::Text>();
  const platform::Color labelBefore = label->color;
  // The handler is called directly and no matching exit follows, so only the window change below
  // can put the colours back.
  w.Object("Play").GetComponent<platform::PointerEvents>()->onPointerEnter();
  EXPECT_EQ(play.color, m.colorImage);
  EXPECT_EQ(label->color, m.colorText);
  m.WindowShow(&w.Object("Skins"));
  EXPECT_EQ(play.color, before) << "the window just left keeps no lit button";
  EXPECT_EQ(label->color, labelBefore);
}

// Length counts characters, not bytes: "Zë" takes three bytes in UTF-8 but is two characters, and
// is refused just like "Al".
TEST(WindowsTest, WithoutANameTheBoardOpensTheAccountWindowAndAShortNameIsRefused) {
  MenuWorld w("10010");
  w.Press("HighscoreShow");
  EXPECT_EQ(w.Shown(), "Account");
  auto* field = w.Object("inputName").GetComponent<platform::InputField>();
  for (const char* name : {"Al", "Zë"}) {
    field->SetTextFromInput(name);
    w.Press("AccountConnectTry");
    EXPECT_EQ(w.Shown(), "Communique") << name;
    EXPECT_EQ(w.TextOf("communique"), "Name is too short");
    w.Press("Return");
    EXPECT_EQ(w.Shown(), "Account") << "one Return goes back to the account window";
  }
  // Two rounds of message and Return leave no extra entry behind; Account still sits directly on
  // Main.
  EXPECT_EQ(w.Stack(), "Main");
}

// The backdrop's rolling ball fits the gap below the main window's buttons,
// not below the others (the board's buttons reach down to it, the skin
// chooser shows balls of its own).
TEST(WindowsTest, TheBackdropBallRollsUnderTheMainWindowOnly) {
  MenuWorld w("10010");
  MainMenu& m = w.menu();
  platform::GameObject& ball = w.Object("Backdrop ball");
  EXPECT_TRUE(ball.ActiveInHierarchy());
  for (const char* name : {"Difficulty", "Skins", "Highscore", "Account"}) {
    m.WindowShow(&w.Object(name));
    w.engine.Frame();
    EXPECT_EQ(w.Shown(), name);
    // ActiveInHierarchy is also false when a parent is inactive, so this holds whether the ball
    // itself or something above it is switched off.
    EXPECT_FALSE(ball.ActiveInHierarchy()) << name;
    // Going back each time means every window is opened from Main, and the ball's return is
    // checked once per window.
    m.Return();
    w.engine.Frame();
    EXPECT_TRUE(ball.ActiveInHierarchy()) << "back from " << name;
  }
  // The message is opened straight from Main, so the ball must go even though Main is the window
  // beneath.
  m.Communique("Connecting to server");
  w.engine.Frame();
  EXPECT_FALSE(ball.ActiveInHierarchy()) << "under a message";
}
