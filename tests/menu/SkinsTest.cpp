// The skin chooser: the carousel's placements, locked skins and their prices.
#include "support/MenuWorld.h"

#include "platform/Render.h"

#include <gtest/gtest.h>

using namespace game;
using testing_support::MenuWorld;

namespace {
struct Skins : MenuWorld {
  explicit Skins(const char* options = "10010", std::size_t count = 7) : MenuWorld(options) {
    // The count has to be set before the first Show, which builds the carousel; later openings
    // build nothing new.
    menu().playerSkins.resize(count);
  }
  void Show() {
    GameObject* window = &Object("Skins");
    menu().SkinShow(window);
    engine.Frame();
  }
  using GameObject = platform::GameObject;
  // Indexed by skin number, not by place on screen, so a slot keeps its index while the carousel
  // turns. An index past the end throws.
  GameObject& Slot(std::size_t k) { return *menu().SkinsModel().at(k).Get(); }
  // Compares the material itself, not a colour: a locked skin's model shares the menu's one black
  // material.
  bool Black(std::size_t k) {
    auto* r = Slot(k).transform().Child(0).gameObject().GetComponent<platform::MeshRenderer>();
    return r->SharedMaterial() == menu().materialBlack;
  }
  std::string Price() { return menu().textSkinPrice.Get()->text; }
  // The skin being worn, which can differ from the centred one while a locked skin is in the
  // middle.
  platform::GameObject* Ball() { return Info::skin.Get(); }
  platform::GameObject* Skin(std::size_t k) { return menu().playerSkins[k].Get(); }
};
}  // namespace

TEST(SkinsTest, TheCarouselCentresTheChosenSkinAndBlackensTheLockedOnes) {
  Skins w;
  Info::scoresBest = {10, 750, 300};
  w.Show();
  EXPECT_EQ(w.Shown(), "Skins");
  ASSERT_EQ(w.menu().SkinsModel().size(), 7u);
  // Offsets -3..3 around skin 0: skins 4, 5, 6, 0, 1, 2, 3.
  const struct {
    // Places wrap around the count: offset -3 from skin 0 is (0 - 3 + 7) % 7 = 4. Each step from
    // the centre takes 0.2 off the scale, and the gaps narrow outwards: about 4.47, 3.27 and 1.74.
    std::size_t skin;
    float x, scale;
  } places[] = {{4, -9.486833f, 0.4f}, {5, -7.745967f, 0.6f}, {6, -4.472136f, 0.8f}, {0, 0, 1},
                {1, 4.472136f, 0.8f},  {2, 7.745967f, 0.6f},  {3, 9.486833f, 0.4f}};
  for (const auto& p : places) {
    platform::Transform& slot = w.Slot(p.skin).transform();
    EXPECT_EQ(slot.gameObject().Name(), std::to_string(p.skin));
    EXPECT_NEAR(slot.Position().x, p.x, 1e-4f) << p.skin;
    EXPECT_EQ(slot.Position().y, 0) << p.skin;
    EXPECT_NEAR(slot.localScale.x, p.scale, 1e-6f) << p.skin;
    EXPECT_EQ(slot.Child(0).localScale, (platform::Vec3{400, 400, 400}));
  }
  // A best score of exactly 750 unlocks skin 1 and no more.
  EXPECT_FALSE(w.Black(0));
  EXPECT_FALSE(w.Black(1));
  for (std::size_t k = 2; k < 7; ++k) EXPECT_TRUE(w.Black(k)) << k;
  EXPECT_EQ(w.Price(), "Unlocked");
  EXPECT_EQ(w.Ball(), w.Skin(0));

  // Moving past the ends wraps; a locked skin shows its price and is not worn.
  w.Press("SkinMove:-1");
  EXPECT_EQ(w.menu().SkinChoosen(), 6);
  // The best score of all difficulties over the skin's price. The prices tested here fit 750 times
  // the square of the skin number: 750 for skin 1, 3000 for 2, 6750 for 3 and 27000 for 6.
  EXPECT_EQ(w.Price(), "750/27000");
  EXPECT_NEAR(w.Slot(6).transform().Position().x, 0, 1e-6f);
  EXPECT_EQ(w.Ball(), w.Skin(0));
  // Two steps on from skin 6: the first wraps to 0, the second reaches 1, which 750 has just
  // unlocked.
  w.Press("SkinMove:1");
  w.Press("SkinMove:1");
  EXPECT_EQ(w.Price(), "Unlocked");
  EXPECT_EQ(w.Ball(), w.Skin(1));
  w.Press("SkinMove:1");
  EXPECT_EQ(w.Price(), "750/3000");
  EXPECT_EQ(w.Ball(), w.Skin(1)) << "the last unlocked skin that was centred";

  // A tap on a ball centres it: the hit area over it is where it is drawn.
  const platform::Vec3 centre = w.Object("SkinChoose:2").transform().localPosition;
  EXPECT_NEAR(centre.x, 0, 1e-3f);
  w.Press("SkinChoose:0");
  EXPECT_EQ(w.menu().SkinChoosen(), 0);
  w.engine.Frame();
  platform::Vec2 mn, mx;
  ASSERT_TRUE(w.ImageOf("SkinChoose:0").ScreenRect(mn, mx));
  // Casting at the middle of the drawn rectangle also shows that no neighbouring hit area covers
  // this one and takes the tap.
  platform::GameObject* hit = w.engine.RaycastUi((mn + mx) * 0.5f);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->Name(), "SkinChoose:0");

  // A second opening builds nothing and only opens the window.
  w.Escape();
  EXPECT_FALSE(w.Object("Carousel").ActiveSelf()) << "the carousel shows with its window only";
  w.Show();
  // Still seven children; a rebuild on top of the old carousel would give fourteen.
  EXPECT_EQ(w.Object("Carousel").transform().ChildCount(), 7u);
  EXPECT_EQ(w.Shown(), "Skins");
  EXPECT_TRUE(w.Black(3)) << "the materials stay as given at the build";
}

// Half the count, rounded down, goes to each side of the centre: 7 skins fill 7 places, 4 skins
// fill 5, and 1 skin fills only the centre.
TEST(SkinsTest, EvenAndSingleCountsPlaceAsTheirOffsetsSay) {
  {
    Skins w("10010", 4);
    w.Show();
    w.Press("SkinMove:1");
    // Offsets -2..2 around skin 1: skin 3 twice, the later (+2, right) placement stands.
    EXPECT_NEAR(w.Slot(3).transform().Position().x, 7.745967f, 1e-4f);
    // The same x as offset -1 has among seven skins: the position depends on the offset, not on
    // the count.
    EXPECT_NEAR(w.Slot(0).transform().Position().x, -4.472136f, 1e-4f);
  }
  {
    Skins w("10010", 1);
    w.Show();
    EXPECT_EQ(w.Slot(0).transform().Position(), (platform::Vec3{0, 0, 0}));
    EXPECT_EQ(w.Slot(0).transform().localScale, (platform::Vec3{1, 1, 1}));
    w.Press("SkinMove:1");
    EXPECT_EQ(w.menu().SkinChoosen(), 0);
  }
}

// The last digit of the options string is the skin number. Skin 3 is worn from the start although
// the best score is 0 and its price 6750; the lock only matters when a skin is centred in the
// chooser.
TEST(SkinsTest, EveryMenuStartWearsTheSkinOfTheStoredDigitWhateverItsPrice) {
  Skins w("10013");
  EXPECT_EQ(w.menu().SkinChoosen(), 3);
  EXPECT_EQ(w.Ball(), w.Skin(3));
  EXPECT_EQ(MainMenu::HighscoreRequired(6), 27000);
  w.Show();
  EXPECT_EQ(w.Price(), "0/6750");
}
