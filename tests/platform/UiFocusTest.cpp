// Keyboard and gamepad focus over a canvas: the order of the layout, the
// arrows, Enter, the pointer's enter and exit events, and the pointer.
#include "platform/Ui.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

using namespace platform;
using testing_support::TestWorld;

namespace {

// A window of five controls on a 1920x1080 canvas, shown on a screen of that size:
//   A  B      (top row; B a little lower, still the same row)
//   C  D      (D an input field)
//   E         (in a group faded out: not reachable)
//   F         (last row)
struct Window {
  TestWorld w;
  GameObject* canvas;
  std::string log;  // enter/exit/click events in order
  Window() {
    w.engine.SetScreenSize(1920, 1080);
    canvas = &w.engine.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<CanvasScaler>().referenceResolution = {1920, 1080};
    Button("A", {-300, 300}, canvas);
    Button("B", {300, 280}, canvas);
    Button("C", {-300, 0}, canvas);
    GameObject& d = w.engine.CreateObject("D", &canvas->transform());
    d.transform().localPosition = {300, 0, 0};
    d.AddComponent<Image>().size = {300, 100};
    d.AddComponent<InputField>();
    GameObject& faded = w.engine.CreateObject("faded", &canvas->transform());
    faded.AddComponent<CanvasGroup>().alpha = 0;
    Button("E", {0, -200}, &faded);
    Button("F", {-300, -400}, canvas);
    w.Frames(1);
  }
  void Button(const std::string& name, Vec2 at, GameObject* parent) {
    GameObject& o = w.engine.CreateObject(name, &parent->transform());
    o.transform().localPosition = {at.x, at.y, 0};
    o.AddComponent<Image>().size = {300, 100};
    auto& p = o.AddComponent<PointerEvents>();
    p.onClick = [this, name] { log += "click " + name + ";"; };
    p.onPointerEnter = [this, name] { log += "enter " + name + ";"; };
    p.onPointerExit = [this, name] { log += "exit " + name + ";"; };
  }
  // Presses one key (Nav) in the next frame; returns the focus after it.
  std::string Press(Nav n) {
    Script s;
    std::string error;
    const char* keys[] = {"up", "down", "left", "right", "tab", "backtab", "enter"};
    Script::Parse(std::string("press ") + keys[static_cast<int>(n)] + "\n", "k", s, error);
    w.backend.SetScript(s);
    w.Frames(1);
    GameObject* f = w.engine.KeyFocus();
    return f ? f->Name() : "";
  }
};

TEST(UiFocus, TabVisitsTheShownControlsInTheOrderOfTheLayoutAndWraps) {
  Window win;
  std::vector<GameObject*> order;
  win.w.engine.Focusables(order);
  std::string names;
  for (GameObject* o : order) names += o->Name();
  EXPECT_EQ(names, "ABCDF") << "rows from the top, each from the left; a faded control is not reachable";
  EXPECT_EQ(win.Press(Nav::Next), "A") << "the first press shows the focus";
  Vec2 mn, mx;
  EXPECT_TRUE(win.w.engine.KeyFocusRing(mn, mx));
  std::string visited;
  for (int i = 0; i < 5; ++i) visited += win.Press(Nav::Next);
  EXPECT_EQ(visited, "BCDFA");
  EXPECT_EQ(win.Press(Nav::Previous), "F");
  // The field takes the focus without pointer events of its own.
  EXPECT_EQ(win.log, "enter A;exit A;enter B;exit B;enter C;exit C;enter F;exit F;enter A;exit A;enter F;");
}

TEST(UiFocus, ArrowsGoToTheNearestControlThatWayAndStayAtTheEdge) {
  Window win;
  win.Press(Nav::Down);  // shows the focus on A
  const struct {
    Nav nav;
    const char* to;
  } steps[] = {{Nav::Right, "B"}, {Nav::Right, "B"}, {Nav::Down, "D"}, {Nav::Left, "C"},
               {Nav::Down, "F"},  {Nav::Down, "F"},  {Nav::Up, "C"},   {Nav::Up, "A"}};
  for (const auto& step : steps) EXPECT_EQ(win.Press(step.nav), step.to);
}

TEST(UiFocus, EnterClicksTheFocusedButtonOrStartsTypingIntoTheField) {
  Window win;
  win.Press(Nav::Activate);  // the first press only shows the focus
  EXPECT_EQ(win.log, "enter A;");
  win.Press(Nav::Activate);
  EXPECT_EQ(win.log, "enter A;click A;") << "the clicked button is the highlighted one";
  win.Press(Nav::Down);
  win.Press(Nav::Right);
  win.Press(Nav::Activate);
  EXPECT_EQ(win.w.engine.FocusedInputField(), win.w.engine.Find("D")->GetComponent<InputField>());
  // Tab leaves the field and ends its edit.
  win.Press(Nav::Next);
  EXPECT_EQ(win.w.engine.FocusedInputField(), nullptr);
}

TEST(UiFocus, ThePointerTakesTheFocusBackOnlyWhenItMovesOntoAnotherControl) {
  Window win;
  auto point = [&](const char* name) {
    Vec2 mn, mx;
    win.w.engine.Find(name)->GetComponent<Image>()->ScreenRect(mn, mx);
    Input& in = win.w.engine.GetInput();
    in.pointerPresent = true;
    in.pointer = (mn + mx) * 0.5f;
  };
  // The headless backend leaves the pointer where a test puts it.
  point("C");
  win.w.Frames(1);
  EXPECT_EQ(win.log, "enter C;");
  EXPECT_EQ(win.Press(Nav::Next), "C") << "the first press starts where the pointer is";
  EXPECT_EQ(win.Press(Nav::Next), "D");
  win.w.Frames(3);
  EXPECT_EQ(win.log, "enter C;exit C;") << "a pointer resting on C leaves the focus on D";
  Vec2 mn, mx;
  EXPECT_TRUE(win.w.engine.KeyFocusRing(mn, mx));
  point("B");
  win.w.Frames(1);
  EXPECT_EQ(win.log, "enter C;exit C;enter B;");
  EXPECT_FALSE(win.w.engine.KeyFocusRing(mn, mx)) << "the ring goes with the pointer";
  EXPECT_EQ(win.Press(Nav::Next), "B");
  EXPECT_EQ(win.Press(Nav::Next), "C");
}

}  // namespace
