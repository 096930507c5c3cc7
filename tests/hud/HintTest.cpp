/*
 * Checks when the control hint appears, which version of it is shown, when it leaves and where it
 * stands on the screen. The device and control setting are put in place before the game scene
 * starts, because the hint is expected to match them from then on. Once it goes, a preference key
 * records that it was shown, and a later start reads as already taught. The layout test projects
 * the ball into pixels itself and compares that with the screen rectangles of the hint's elements.
 */
#include "hud/Hint.h"
#include "scenes/Art.h"
#include "support/GameWorld.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using game::Hint;
using testing_support::GameWorld;

namespace {
// A missing object counts as not shown, and so does one that is active itself under an inactive
// parent.
bool Shown(testing_support::TestWorld& w, const char* name) {
  platform::GameObject* o = w.engine.Find(name, true);
  return o && o->ActiveInHierarchy();
}

// Makes the backend one that the hint reads as a touch screen, a keyboard or a gamepad.
void UseDevice(testing_support::TestWorld& w, bool keyboard, bool pad) {
  w.backend.hasKeyboard = keyboard;
  // The pad is plugged in by a script line, which takes effect only as the backend plays the
  // script; the keyboard is a plain flag.
  if (!pad) return;
  platform::Script s;
  std::string error;
  platform::Script::Parse("pad plug\n", "test", s, error);
  w.backend.SetScript(s);
}

}  // namespace

TEST(HintTest, AFirstRunShowsTheControlsOfTheDeviceInUseUntilTheFirstTouchAndOnlyOnce) {
  struct Case {
    bool keyboard, pad;
    int control;
    const char* shown;
  };
  // The last row has a keyboard, a pad and the swipe setting all at once, and the pad's hint wins.
  const Case kCases[] = {{false, false, 0, "hintZones"},
                         {false, false, 1, "hintSwipes"},
                         {true, false, 0, "hintKeys"},
                         {true, true, 1, "hintPad"}};
  for (const Case& c : kCases) {
    testing_support::TestWorld w;
    game::Info::control = static_cast<std::uint8_t>(c.control);
    UseDevice(w, c.keyboard, c.pad);
    testing_support::StartGameScene(w, 540, 960, 1);
    EXPECT_TRUE(Shown(w, "hint")) << c.shown;
    for (const char* part : {"hintZones", "hintSwipes", "hintKeys", "hintPad"})
      EXPECT_EQ(Shown(w, part), std::string(part) == c.shown) << c.shown << " " << part;
    // The key is still absent while the hint is up; it appears only when the hint goes, as checked
    // after the touch.
    EXPECT_FALSE(w.prefs.HasKey(Hint::kShownKey));
    platform::Script s;
    std::string error;
    platform::Script::Parse("touch 0.1 0.5 2\n", "test", s, error);
    w.backend.SetScript(s);
    w.Frames(1);
    EXPECT_FALSE(Shown(w, "hint")) << "gone at the first touch";
    EXPECT_EQ(w.prefs.GetInt(Hint::kShownKey), 1);
    // The next run starts without it.
    w.engine.LoadScene(scenes::kGameScene);
    w.Frames(2);
    EXPECT_FALSE(Shown(w, "hint"));
  }
}

TEST(HintTest, WithoutInputItGoesAfterAFewSecondsOrWhenTheBallFalls) {
  {
    // The game clock standing still: the hint keeps its own (real) time.
    GameWorld w;
    w.engine.GetTime().timeScale = 0;
    // The two counts straddle the limit: 5 frames of 0.02 s stop 0.1 s short of it, and the next
    // 10 end 0.1 s past it.
    w.Frames(static_cast<int>(Hint::kSeconds / 0.02f) - 5);
    EXPECT_TRUE(Shown(w, "hint"));
    w.Frames(10);
    EXPECT_FALSE(Shown(w, "hint"));
    EXPECT_TRUE(w.prefs.HasKey(Hint::kShownKey));
  }
  GameWorld w;
  // An empty route leaves no floor under the ball, so the check below is a death.
  w.map().routeFirst = 0;
  w.controller().Event(false);  // over a hole: the end screen comes
  w.Frames(1);
  EXPECT_FALSE(Shown(w, "hint"));
}

// The ball is what the first press will move: nothing of the hint but the
// faint zones may lie on it, on a phone or a desktop of any shape. A first
// run waits under the hint before its first tick, so all of it, the lines'
// pills and the score's included, must stand right before any tick.
TEST(HintTest, WhileAFirstRunWaitsItsLinesStandOnPillsAndOffTheBall) {
  struct Screen {
    int width, height, orientation;
  };
  const Screen kScreens[] = {{390, 844, 1}, {540, 960, 1},  {1080, 2400, 1}, {768, 1024, 1},
                             {844, 390, 3}, {1024, 768, 3}, {1280, 720, 3},  {2400, 1080, 3}};
  struct Device {
    bool keyboard, pad;
    int control;
  };
  const Device kDevices[] = {{false, false, 0}, {false, false, 1}, {true, false, 0}, {true, true, 0}};
  for (const Screen& screen : kScreens)
    for (const Device& device : kDevices) {
      testing_support::TestWorld w;
      // Lets the engine wait under the hint. The test runs no frames of its own afterwards, so the
      // rectangles it reads are those of the waiting screen.
      w.engine.SetHoldsAllowed(true);
      game::Info::control = static_cast<std::uint8_t>(device.control);
      UseDevice(w, device.keyboard, device.pad);
      testing_support::StartGameScene(w, screen.width, screen.height, screen.orientation);
      const std::string where = std::to_string(screen.width) + "x" + std::to_string(screen.height) + " control " +
                                std::to_string(device.control) +
                                (device.pad        ? " pad"
                                 : device.keyboard ? " keys"
                                                   : "");
      ASSERT_TRUE(w.engine.Holding()) << where;
      // The ball on screen, in pixels from the bottom left, as the main camera sees it.
      const platform::Transform& ball = *game::Controller::it.Get()->player.Get()->model.Get();
      const platform::Camera& camera = *w.engine.MainCamera();
      const platform::Transform& eye = camera.gameObject().transform();
      // Undoing the camera's position and rotation gives the ball in camera space, with z as the
      // depth in front of the eye.
      const platform::Vec3 local = glm::inverse(eye.Rotation()) * (ball.Position() - eye.Position());
      // The projection divides by the depth, and a ball behind the camera would give a meaningless
      // point.
      ASSERT_GT(local.z, 0) << where;
      const float w2 = static_cast<float>(screen.width) / 2, h2 = static_cast<float>(screen.height) / 2;
      const float tanHalf = std::tan(glm::radians(camera.fieldOfView / 2));
      // The field of view is vertical, so the horizontal one is scaled by the aspect w2 / h2. On a
      // 540x960 screen at 70 degrees, a point 1 to the right at depth 10 lands 1 / (10 * 0.70) *
      // 480, about 69 pixels, right of the middle at 270.
      const platform::Vec2 centre{w2 + local.x / (local.z * tanHalf * w2 / h2) * w2,
                                  h2 + local.y / (local.z * tanHalf) * h2};
      // Uses the same pixels per unit as the centre, with the model's scale applied to the skin's
      // radius.
      const float radius = scenes::kSkinRadius * ball.LossyScale().x / (local.z * tanHalf) * h2;
      struct Box {
        std::string name;
        platform::Vec2 mn, mx;
      };
      std::vector<Box> lines, pills;
      std::vector<platform::UiElement*> elements;
      w.engine.Find("hint", true)->GetComponentsInChildren(elements, true);
      for (platform::UiElement* e : elements) {
        const std::string name = e->gameObject().Name();
        // These are the touch zones, the one part allowed to cover the ball.
        if (name == "hintLeft" || name == "hintMiddle" || name == "hintRight") continue;
        auto* image = dynamic_cast<platform::Image*>(e);
        // A fully transparent image hides nothing. For an element that is not an image the cast
        // gives null, and it is measured as a text line.
        if (image && image->color.a <= 0) continue;
        Box box{name, {}, {}};
        ASSERT_TRUE(e->ScreenRect(box.mn, box.mx)) << where << " " << name;
        // The ball is taken as its bounding square: a box is clear if it lies wholly beyond one of
        // the four sides. This is a little stricter than the circle, since a box touching only a
        // corner of the square fails.
        const bool apart = box.mx.x <= centre.x - radius || box.mn.x >= centre.x + radius ||
                           box.mx.y <= centre.y - radius || box.mn.y >= centre.y + radius;
        EXPECT_TRUE(apart) << where << ": " << name << " at (" << box.mn.x << ", " << box.mn.y << ")-(" << box.mx.x
                           << ", " << box.mx.y << "), the ball at (" << centre.x << ", " << centre.y << ") r "
                           << radius;
        if (!image) lines.push_back(box);
        // Pills are collected along with the lines and matched after the loop, because a pill may
        // come after its line in the element list.
        if (name == "Backing") pills.push_back(box);
      }
      EXPECT_FALSE(lines.empty()) << where;
      for (const Box& line : lines) {
        // Only the middle of a line has to lie inside a pill; its ends are not checked.
        const platform::Vec2 mid = (line.mn + line.mx) * 0.5f;
        const bool onPill = std::any_of(pills.begin(), pills.end(), [&](const Box& p) {
          return mid.x > p.mn.x && mid.x < p.mx.x && mid.y > p.mn.y && mid.y < p.mx.y;
        });
        EXPECT_TRUE(onPill) << where << ": " << line.name << " has no pill under it";
      }
      // The score's pill, on the screen around its right-aligned digits.
      platform::Vec2 textMin, textMax, pillMin, pillMax;
      ASSERT_TRUE(w.engine.Find("scoreText", true)->GetComponent<platform::Text>()->ScreenRect(textMin, textMax));
      ASSERT_TRUE(w.engine.Find("scoreBacking", true)->GetComponent<platform::Image>()->ScreenRect(pillMin, pillMax));
      // 2 * w2 and 2 * h2 are the full screen width and height, so the pill must not be cut off at
      // any edge.
      EXPECT_TRUE(pillMin.x >= 0 && pillMin.y >= 0 && pillMax.x <= 2 * w2 && pillMax.y <= 2 * h2) << where;
      // Two rectangles overlap only when their ranges cross on both axes, hence the four
      // conditions together.
      EXPECT_TRUE(pillMax.x > textMin.x && pillMin.x < textMax.x && pillMax.y > textMin.y && pillMin.y < textMax.y)
          << where << ": the score's pill is away from the score";
    }
}
