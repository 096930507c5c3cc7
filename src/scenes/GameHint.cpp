#include "scenes/GameHud.h"

#include "scenes/HudBacking.h"

#include "hud/Hint.h"

#include "platform/Engine.h"
#include "platform/Render.h"
#include "platform/Ui.h"

#include <memory>

namespace scenes {

using namespace platform;

namespace {

Image& Arrow(Engine& engine, Transform& parent, const char* kind, Vec2 pos) {
  GameObject& o = engine.CreateObject(kind, &parent);
  o.transform().localPosition = {pos.x, pos.y, 0};
  Image& image = o.AddComponent<Image>();
  image.size = {110, 110};
  image.color = {1, 1, 1, 0.9f};
  image.raycastTarget = false;
  auto sprite = std::make_shared<Sprite>();
  sprite->name = kind;
  sprite->kind = kind;
  image.sprite = sprite;
  return image;
}

// The hint's lines stand on the screen's bottom edge, this far above it
// (canvas units), so that they keep below the ball on every shape of screen
// (its lowest point is about 200 units up in landscape, more in portrait),
// and two lines keep 16 px off the edge.
constexpr float kHintLineAboveBottom = 100;

// A line of the hint on a dark pill (it lies over the painted rings),
// centred between the canvas's horizontal anchors `from` and `to`, in a box
// `inset` narrower than that. Its lines are broken by hand, short enough for
// a 390 px phone: the pill counts them.
Text& HintLine(Engine& engine, Transform& parent, const char* name, const char* text, float from, float to, float inset,
               int fontSize, float pillMargin) {
  HudBacking& back = MakeHudBacking(engine, parent, "Backing");
  back.margin = pillMargin;
  Image& pill = *back.gameObject().GetComponent<Image>();
  pill.anchorMin = pill.anchorMax = {(from + to) * 0.5f, 0};
  GameObject& o = HudLabel(engine, name, parent, {0, kHintLineAboveBottom}, fontSize, {1, 1, 1, 1}, {-inset, 150});
  Text& line = *o.GetComponent<Text>();
  line.anchorMin = {from, 0};
  line.anchorMax = {to, 0};
  line.text = text;
  back.label = &line;
  return line;
}

}  // namespace

// The first-run hint: the three screen zones, each with what it does, or the
// swipes. Nothing in it takes a touch, so play goes on through it.
void MakeHint(Engine& engine, Transform& canvas) {
  GameObject& hintGroup = engine.CreateObject("hint", &canvas);
  auto& group = hintGroup.AddComponent<CanvasGroup>();
  hintGroup.SetActive(false);  // shown by the hint's start on a first run
  auto& hint = engine.CreateObject("hintControl", &canvas).AddComponent<game::Hint>();
  hint.group = &group;

  GameObject& zones = engine.CreateObject("hintZones", &hintGroup.transform());
  struct Zone {
    const char* name;
    float from, to;
    const char* arrow;
    const char* text;
    const char* line;
  };
  const Zone kZones[] = {{"hintLeft", 0.0f, 0.34f, "arrow-left", "Turn\nleft", "hintLeftText"},
                         {"hintMiddle", 0.34f, 0.67f, "arrow-up", "Flip", "hintMiddleText"},
                         {"hintRight", 0.67f, 1.0f, "arrow-right", "Turn\nright", "hintRightText"}};
  for (const Zone& z : kZones) {
    GameObject& panel = engine.CreateObject(z.name, &zones.transform());
    Image& image = panel.AddComponent<Image>();
    image.anchorMin = {z.from, 0.03f};
    image.anchorMax = {z.to, 0.78f};
    image.size = {-12, 0};
    image.color = z.from == 0.34f ? Color{0.55f, 0.6f, 1, 0.14f} : Color{1, 1, 1, 0.1f};
    image.raycastTarget = false;
    auto sprite = std::make_shared<Sprite>();
    sprite->name = "hint zone";
    sprite->kind = "rounded";
    image.sprite = sprite;
    // Above the ball, and its line below it: the ball stays in view.
    Arrow(engine, panel.transform(), z.arrow, {0, 210});
    // A third of a 390 px phone is narrow: the pill, margins and all, keeps
    // inside its zone.
    constexpr int kZoneFont = 46;
    constexpr float kZoneMargin = 0.3f;
    HintLine(engine, zones.transform(), z.line, z.text, z.from, z.to, 12 + 2 * kZoneMargin * kZoneFont, kZoneFont,
             kZoneMargin);
  }

  // The swipes, the keys and the pad: the three moves over the ball, what
  // does them under it.
  auto device = [&](const char* name, const char* line, const char* how) -> GameObject& {
    GameObject& part = engine.CreateObject(name, &hintGroup.transform());
    Arrow(engine, part.transform(), "arrow-left", {-170, 170});
    Arrow(engine, part.transform(), "arrow-up", {0, 240});
    Arrow(engine, part.transform(), "arrow-right", {170, 170});
    HintLine(engine, part.transform(), line, how, 0, 1, 80, 54, 0.4f);
    return part;
  };
  hint.zones = &zones;
  hint.swipes = &device("hintSwipes", "hintSwipesText", "Swipe to turn,\nup to flip");
  hint.keys = &device("hintKeys", "hintKeysText", "Arrows to turn,\nSpace to flip");
  hint.pad = &device("hintPad", "hintPadText", "Pad to turn,\nA to flip");
}

// Shown over a run that comes back from the background until the player
// taps; the engine holds the frames meanwhile.
void MakeResume(Engine& engine, Transform& canvas) {
  GameObject& resume = engine.CreateObject("resume", &canvas);
  Image& dim = resume.AddComponent<Image>();
  dim.anchorMin = {0, 0};
  dim.anchorMax = {1, 1};
  dim.size = {0, 0};
  dim.color = {0.02f, 0.03f, 0.07f, 0.55f};
  dim.raycastTarget = false;
  GameObject& line = HudLabel(engine, "resumeText", resume.transform(), {0, 0}, 110, {1, 1, 1, 1}, {0, 160});
  line.GetComponent<Text>()->text = "Tap to resume";
  StretchAcross(*line.GetComponent<Text>());
  resume.SetActive(false);
  engine.SetReturnOverlay(&resume);
}

}  // namespace scenes
