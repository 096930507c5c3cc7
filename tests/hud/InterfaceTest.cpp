#include "hud/Interface.h"
#include "support/GameWorld.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

using namespace game;
using platform::Color;

namespace {
struct Buttons {
  testing_support::TestWorld w;
  platform::Image* Make(const char* name, Color image, std::vector<std::pair<Color, bool>> labels) {
    platform::GameObject& o = w.engine.CreateObject(name);
    auto& img = o.AddComponent<platform::Image>();
    img.color = image;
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
  const Color before = Interface::colorExitText;
  Interface::PointerEnter(bare);
  EXPECT_EQ(Interface::colorExitText, before);
  Interface::PointerExit();
  EXPECT_EQ(bare->color, kGrey);
}

TEST(InterfaceTest, ImageColorKeepsTheSelectionAfterThePointerLeaves) {
  Buttons b;
  Interface::colorExit = kRed;
  Interface::ImageColor(kGreen);  // nothing highlighted
  EXPECT_EQ(Interface::colorExit, kRed);
  platform::Image* a = b.Make("a", kGrey, {});
  Interface::PointerEnter(a);
  Interface::ImageColor(kGreen);
  Interface::PointerExit();
  EXPECT_EQ(a->color, kGreen);
}

TEST(InterfaceTest, AButtonOfAReplacedSceneCountsAsAbsent) {
  Buttons b;
  platform::Image* a = b.Make("a", kGrey, {{kRed, false}});
  Interface::PointerEnter(a);
  b.w.engine.Destroy(a->gameObject());
  b.w.Frames(1);
  Interface::PointerExit();  // must not touch the freed image
  Interface::ImageColor(kGreen);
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
    button->GetComponent<platform::PointerEvents>()->onPointerEnter();
    const Color lit = button->GetComponent<platform::Image>()->color;
    const Color label = platform::TextsInChildren(*button)[0]->color;
    EXPECT_GT(lit.a, 0.5f) << name;
    EXPECT_GT(label.a, 0.5f) << name;
    EXPECT_NE(lit, label) << name << ": the label stands out on its button";
    button->GetComponent<platform::PointerEvents>()->onPointerExit();
  }
}
