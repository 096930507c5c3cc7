// The menu's windows on a phone and on two desktop windows, measured with
// the font the window draws with: buttons big enough for a finger, nothing
// off the screen, no text wider or taller than its box, no two texts or
// buttons on top of each other.
#include "menu/MainMenu.h"
#include "platform/Ui.h"
#include "platform/gles/Font.h"
#include "platform/gles/UiBuilder.h"
#include "scenes/Art.h"
#include "support/MenuWorld.h"

#include <gtest/gtest.h>

using namespace platform;
using platform::gles::Font;
using platform::gles::UiBuilder;

namespace {

// Both statics are set up on the first call, so the files are read once per run. Later calls only
// repeat the check, and a failed load is therefore reported by each label measured.
Font& MenuFont() {
  static Font font;
  static bool loaded = [] {
    const scenes::FontFiles f = scenes::FindFontFiles();
    std::string error;
    return !f.regular.empty() && font.Load(Font::Regular, f.regular, error) && font.Load(Font::Bold, f.bold, error);
  }();
  EXPECT_TRUE(loaded) << "no font: scripts/setup installs the fonts";
  return font;
}

struct Box {
  std::string name;
  Vec2 mn, mx;
};
// Boxes must cross by more than half a pixel on both axes to count. Spans 0 to 100 and 99.5 to 200
// do not overlap, because 99.5 < 100 - 0.5 is false; this lets neighbours touch after rounding.
bool Overlap(const Box& a, const Box& b) {
  return a.mn.x < b.mx.x - 0.5f && b.mn.x < a.mx.x - 0.5f && a.mn.y < b.mx.y - 0.5f && b.mn.y < a.mx.y - 0.5f;
}
bool Inside(const Box& a, Vec2 mn, Vec2 mx) {
  return a.mn.x >= mn.x - 0.5f && a.mn.y >= mn.y - 0.5f && a.mx.x <= mx.x + 0.5f && a.mx.y <= mx.y + 0.5f;
}

// The rectangle the glyphs of a label cover, laid out as the window lays it out.
Box Ink(const Text& t, Vec2 mn, Vec2 mx, float canvasScale, bool& fits) {
  Font& font = MenuFont();
  const Font::Face face = t.bold ? Font::Bold : Font::Regular;
  // The size on screen in pixels: the canvas scale and the label's own scale in the tree both
  // apply.
  const float px = static_cast<float>(t.fontSize) * canvasScale * std::abs(t.transform().LossyScale().y);
  const float k = px / static_cast<float>(Font::kBaseSize);
  // Wrapping happens at the box's width, so a long text mostly shows up as too much height. A
  // single word wider than the box stays whole and makes the width test fail instead.
  const auto lines = UiBuilder::LayoutLines(font, face, t.text, k, mx.x - mn.x);
  float width = 0;
  for (const auto& l : lines) width = std::max(width, l.width);
  const float height = font.LineHeight(face) * k * static_cast<float>(lines.size());
  fits = width <= mx.x - mn.x + 0.5f && height <= mx.y - mn.y + 0.5f;
  // The block of lines is centred vertically whatever the alignment is; alignment only moves it
  // sideways, with centred as the starting case.
  const float cy = (mn.y + mx.y) / 2;
  float x0 = (mn.x + mx.x - width) / 2;
  if (t.align == TextAlign::Left) x0 = mn.x;
  if (t.align == TextAlign::Right) x0 = mx.x - width;
  return {t.gameObject().Name(), {x0, cy - height / 2}, {x0 + width, cy + height / 2}};
}

}  // namespace

// Three screens times eight windows give 24 rounds, each in a new world, so no window left open by
// one round can cover the next.
TEST(MenuLookTest, EveryWindowFitsPhoneAndDesktopScreens) {
  const struct { int w, h; } screens[] = {{540, 960}, {1280, 720}, {2400, 1080}};
  const char* windows[] = {"Main",  "Difficulty", "Controls",  "Orientation",
                           "Skins", "Account",    "Highscore", "Communique"};
  for (const auto& screen : screens) {
    for (const char* window : windows) {
      const std::string where = std::to_string(screen.w) + "x" + std::to_string(screen.h) + " " + window;
      // Automatic rotation: the screen keeps the shape it is given.
      testing_support::MenuWorld w("10020", false);
      w.engine.SetScreenSize(screen.w, screen.h);
      w.prefs.SetString("Username", "Maximilianowicz");
      w.prefs.SetInt("Score0", 27000);
      w.engine.Frame();
      game::MainMenu& m = w.menu();
      // The longest texts the windows show.
      m.textSkinPrice.Get()->text = "27000/27000";
      m.textPlace.Get()->text = "Place: 123456";
      // Each entry takes two lines, the second one empty, and the scores start one line lower than
      // the names.
      std::string names, scores = "\n";
      for (int i = 1; i <= 10; ++i) {
        names += std::to_string(i) + ". Maximilianowicz\n\n";
        scores += "1234567\n\n";
      }
      m.textHighscoreName.Get()->text = names;
      m.textHighscoreScore.Get()->text = scores;
      // Two windows have entry points of their own, and "Main" is measured as it stands after the
      // first frame, with nothing opened.
      if (std::string(window) == "Skins") {
        m.SkinShow(&w.Object("Skins"));
      } else if (std::string(window) == "Communique") {
        m.Communique("Internet connection error");
      } else if (std::string(window) != "Main") {
        m.WindowShow(&w.Object(window));
      }
      w.engine.Frame();

      GameObject* canvas = m.canvas.Get();
      const auto* scaler = canvas->GetComponent<CanvasScaler>();
      const float scale = scaler->ScaleFactor(static_cast<float>(screen.w), static_cast<float>(screen.h));
      const Vec2 screenMin{0, 0}, screenMax{static_cast<float>(screen.w), static_cast<float>(screen.h)};
      std::vector<UiElement*> elements;
      canvas->GetComponentsInChildren(elements, true);
      std::vector<Box> buttons, inks;
      for (UiElement* e : elements) {
        Vec2 mn, mx;
        // A failed ASSERT leaves the whole test, so the remaining windows and screens are not
        // measured.
        ASSERT_TRUE(e->ScreenRect(mn, mx));
        const Box box{e->gameObject().Name(), mn, mx};
        if (auto* t = dynamic_cast<Text*>(e)) {
          if (t->text.empty()) continue;
          bool fits = true;
          const Box ink = Ink(*t, mn, mx, scale, fits);
          EXPECT_TRUE(fits) << where << ": \"" << t->text << "\" does not fit its box";
          EXPECT_TRUE(Inside(ink, screenMin, screenMax)) << where << ": \"" << t->text << "\" runs off the screen";
          // A button's label stays on its button.
          if (Transform* p = t->transform().Parent(); p && p->gameObject().GetComponent<PointerEvents>()) {
            // The label is held to the rectangle of its parent's Image, so an object with
            // PointerEvents that has a Text child must also carry an Image.
            Vec2 bmn, bmx;
            p->gameObject().GetComponent<Image>()->ScreenRect(bmn, bmx);
            EXPECT_TRUE(Inside(ink, bmn, bmx)) << where << ": \"" << t->text << "\" spills off its button";
          }
          inks.push_back(ink);
        } else if (e->gameObject().GetComponent<PointerEvents>() && e->gameObject().Name().rfind("SkinChoose:", 0)) {
          // Objects whose names begin with "SkinChoose:" do not get here: rfind from position 0
          // returns 0 for them, which counts as false. Only the height is held to 48 screen
          // pixels, not the width.
          EXPECT_GE(mx.y - mn.y, 48) << where << ": " << box.name << " is too small to tap";
          EXPECT_TRUE(Inside(box, screenMin, screenMax)) << where << ": " << box.name << " is off the screen";
          buttons.push_back(box);
        }
      }
      // Without this, a window where no button was found would pass the pair checks below with
      // nothing compared.
      EXPECT_GE(buttons.size(), 1u) << where;
      for (std::size_t i = 0; i < buttons.size(); ++i)
        for (std::size_t j = i + 1; j < buttons.size(); ++j)
          EXPECT_FALSE(Overlap(buttons[i], buttons[j]))
              << where << ": " << buttons[i].name << " and " << buttons[j].name;
      // The areas covered by glyphs are compared, not the elements' boxes, so roomy boxes may
      // cross as long as their words do not.
      for (std::size_t i = 0; i < inks.size(); ++i)
        for (std::size_t j = i + 1; j < inks.size(); ++j)
          EXPECT_FALSE(Overlap(inks[i], inks[j])) << where << ": " << inks[i].name << " and " << inks[j].name;
    }
  }
}
