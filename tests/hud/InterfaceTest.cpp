/*
 * Checks how buttons light up under the pointer, get their colours back and darken when pressed.
 * The highlight is static state: entering a button remembers its colours and paints it, and
 * leaving it, or entering another, paints the remembered ones back. Most tests call those
 * functions directly on bare buttons made by a small fixture. The last two use the real end
 * screen, through its event handlers and a simulated touch.
 */
#include "hud/Interface.h"
#include "support/GameWorld.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

using namespace game;
using platform::Color;

namespace {
// Owns the world the buttons live in and clears the static highlight first, so nothing carries
// over from a test before. The highlight colours differ from the button colours used below, so a
// change is always visible.
struct Buttons {
  testing_support::TestWorld w;
  platform::Image* Make(const char* name, Color image, std::vector<std::pair<Color, bool>> labels) {
    platform::GameObject& o = w.engine.CreateObject(name);
    auto& img = o.AddComponent<platform::Image>();
    img.color = image;
    // The flag in each pair says whether the label takes pointer events itself, which decides if
    // the highlight may recolour it.
    for (auto [c, target] : labels) {
      auto& t = w.engine.CreateObject("label", &o.transform()).AddComponent<platform::Text>();
      t.color = c;
      t.raycastTarget = target;
    }
    return &img;
  }
  Buttons() {
    Interface::Reset();
    Interface::colorEnter = {1, 1, 0, 1};
    Interface::colorEnterText = {0, 0, 1, 1};
  }
};
const Color kGrey{0.5f, 0.5f, 0.5f, 1}, kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1};
Color LabelColor(platform::Image* img, int i) { return platform::TextsInChildren(img->gameObject())[i]->color; }
}  // namespace

TEST(InterfaceTest, MovingStraightFromOneButtonToAnotherRestoresTheFirst) {
  Buttons b;
  platform::Image* a = b.Make("a", kGrey, {{kRed, false}, {kGreen, false}});
  platform::Image* c = b.Make("c", kGreen, {{kGreen, false}});
  Interface::PointerEnter(a);
  EXPECT_EQ(a->color, Interface::colorEnter);
  EXPECT_EQ(LabelColor(a, 1), Interface::colorEnterText);
  // No exit is sent for the first button; entering the second has to restore it.
  Interface::PointerEnter(c);
  EXPECT_EQ(a->color, kGrey);
  EXPECT_EQ(LabelColor(a, 0), kRed);
  EXPECT_EQ(LabelColor(a, 1), kRed) << "every label takes the first label's exit colour";
  EXPECT_EQ(c->color, Interface::colorEnter);
  Interface::PointerExit();
  EXPECT_EQ(c->color, kGreen);
  Interface::PointerExit();  // nothing highlighted: nothing changes
  EXPECT_EQ(c->color, kGreen);
}

TEST(InterfaceTest, RaycastLabelsAndButtonsWithoutLabels) {
  Buttons b;
  platform::Image* a = b.Make("a", kGrey, {{kRed, true}});
  Interface::PointerEnter(a);
  EXPECT_EQ(LabelColor(a, 0), kRed) << "a label that takes pointer events is left alone";
  Interface::PointerExit();
  platform::Image* bare = b.Make("bare", kGrey, {});
  // With no label to read a colour from, entering must leave the remembered text colour as it was.
  const Color before = Interface::colorExitText;
  Interface::PointerEnter(bare);
  EXPECT_EQ(Interface::colorExitText, before);
  Interface::PointerExit();
  EXPECT_EQ(bare->color, kGrey);
}

TEST(InterfaceTest, ImageColorKeepsTheSelectionAfterThePointerLeaves) {
  Buttons b;
  // Red is put in by hand to show that a selection colour is dropped when no button is
  // highlighted.
  Interface::colorExit = kRed;
  Interface::ImageColor(kGreen);  // nothing highlighted
  EXPECT_EQ(Interface::colorExit, kRed);
  platform::Image* a = b.Make("a", kGrey, {});
  Interface::PointerEnter(a);
  // Changes the colour the button will return to, so the green is still there once the pointer has
  // left.
  Interface::ImageColor(kGreen);
  Interface::PointerExit();
  EXPECT_EQ(a->color, kGreen);
}

TEST(InterfaceTest, AButtonOfAReplacedSceneCountsAsAbsent) {
  Buttons b;
  platform::Image* a = b.Make("a", kGrey, {{kRed, false}});
  Interface::PointerEnter(a);
  b.w.engine.Destroy(a->gameObject());
  // Gives the engine a frame to carry out the destruction before the highlight is used again.
  b.w.Frames(1);
  Interface::PointerExit();  // must not touch the freed image
  Interface::ImageColor(kGreen);
  // Still the grey remembered on entry: with the button gone, the green had nothing to apply to.
  EXPECT_EQ(Interface::colorExit, kGrey);
}

TEST(InterfaceTest, BeforeAnyMenuStartTheEndScreensButtonsLightUpVisibly) {
  // A run started straight in the game: the menu never set the highlight.
  Interface::Reset();
  testing_support::TestWorld w;
  testing_support::StartGameScene(w, 540, 960, 1);
  for (const char* name : {"Continue", "Quit"}) {
    platform::GameObject* button = w.engine.Find(name, true);
    ASSERT_NE(button, nullptr);
    // Calls the handler the scene attached, so the wiring of the end screen is tested along with
    // the colours.
    button->GetComponent<platform::PointerEvents>()->onPointerEnter();
    const Color lit = button->GetComponent<platform::Image>()->color;
    const Color label = platform::TextsInChildren(*button)[0]->color;
    EXPECT_GT(lit.a, 0.5f) << name;
    EXPECT_GT(label.a, 0.5f) << name;
    EXPECT_NE(lit, label) << name << ": the label stands out on its button";
    button->GetComponent<platform::PointerEvents>()->onPointerExit();
  }
}

// The end screen's buttons answer a press as the menu's do: a shade over the
// fill and the label sunk, on the pressed one only, until it is let go.
TEST(InterfaceTest, TheEndScreensButtonsDarkenWhilePressed) {
  testing_support::GameWorld w;
  w.map().routeFirst = 0;
  w.controller().Event(false);  // over a hole
  w.Frames(80);                 // the death sequence and the end screen's fade
  platform::GameObject& pressed = *w.engine.Find("Continue", true);
  platform::GameObject& other = *w.engine.Find("Quit", true);
  // The shade is the alpha of the child image laid over the button, so 0 means not pressed.
  auto shade = [](platform::GameObject& b) {
    return b.transform().Find("Press")->gameObject().GetComponent<platform::Image>()->color.a;
  };
  // The label rests at local height 0, and a negative value means it has sunk.
  auto label = [](platform::GameObject& b) { return b.transform().Find("Text")->localPosition.y; };
  EXPECT_EQ(shade(pressed), 0);
  platform::Vec2 mn, mx;
  ASSERT_TRUE(pressed.GetComponent<platform::Image>()->ScreenRect(mn, mx));
  const platform::Screen& s = w.engine.GetScreen();
  // A touch is given in fractions of the screen, so the button's centre in pixels is divided by
  // the screen size: 270 on a width of 540 becomes 0.5.
  w.Hold((mn.x + mx.x) / 2 / static_cast<float>(s.width), (mn.y + mx.y) / 2 / static_cast<float>(s.height), 10);
  // Fewer frames than the touch is held for, so the button is still down when it is checked.
  w.Frames(3);
  EXPECT_GT(shade(pressed), 0.3f);
  EXPECT_LT(label(pressed), 0);
  EXPECT_EQ(shade(other), 0);
  EXPECT_EQ(label(other), 0);
}
