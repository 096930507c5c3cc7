#include "scenes/HudBacking.h"

#include "scenes/Art.h"

#include "platform/Engine.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace scenes {

void HudBacking::Update() {
  platform::Text* t = label.Get();
  if (!t) return;
  if (!image_) image_ = gameObject().GetComponent<platform::Image>();
  platform::Image* image = image_.Get();
  if (!image) return;
  if (!canvas_)
    if ((canvas_ = t->FindCanvas())) scaler_ = canvas_->gameObject().GetComponent<platform::CanvasScaler>();
  const platform::Canvas* canvas = canvas_.Get();
  const platform::Screen& screen = gameObject().engine().GetScreen();
  const auto w = static_cast<float>(screen.width), h = static_cast<float>(screen.height);
  const platform::CanvasScaler* scaler = scaler_.Get();
  const float scale = scaler ? scaler->ScaleFactor(w, h) : 1;
  // Around the text as it is drawn, not its whole box: the run start may
  // shrink the type (a portrait screen) while the box stays. The width is
  // an estimate of the glyphs' from their count, within the box.
  const float f = static_cast<float>(t->fontSize);
  // A label stretched across the canvas is as wide as the canvas makes it.
  const platform::Vec2 box = canvas && t->anchorMin != t->anchorMax
                                 ? t->size + (t->anchorMax - t->anchorMin) * platform::Vec2(w / scale, h / scale)
                                 : t->size;
  // Lines as the text breaks them itself: the longest sets the width.
  std::size_t longest = 0, lines = 1;
  for (std::size_t from = 0, to; from <= t->text.size(); from = to + 1, ++lines) {
    to = std::min(t->text.find('\n', from), t->text.size());
    longest = std::max(longest, to - from);
    if (to == t->text.size()) break;
  }
  const float glyphs = static_cast<float>(longest);
  const platform::Vec2 size{std::min(box.x, 0.58f * f * glyphs) + 2 * margin * f,
                            f * 1.25f * static_cast<float>(lines) + margin * f};
  const platform::Vec3 at = t->transform().localPosition;
  const platform::Vec2 boxMin{at.x - t->pivot.x * box.x, at.y - t->pivot.y * box.y};
  float cx = t->align == platform::TextAlign::Center  ? boxMin.x + box.x * 0.5f
             : t->align == platform::TextAlign::Right ? boxMin.x + box.x - size.x * 0.5f + margin * f
                                                      : boxMin.x + size.x * 0.5f - margin * f;
  image->size = size;
  image->pivot = {0.5f, 0.5f};
  float cy = boxMin.y + box.y * 0.5f;
  // A label near the canvas's edge (the score in its corner) keeps its pill
  // inside the screen: the pill moves in rather than out past the edge.
  if (canvas) {
    const platform::Transform* parent = transform().Parent();
    const float halfW = w / scale * 0.5f, halfH = h / scale * 0.5f;
    // Where the label is anchored (a line on the bottom edge) counts too.
    const platform::Vec2 anchored =
        ((t->anchorMin + t->anchorMax) * 0.5f - platform::Vec2(0.5f)) * 2.0f * platform::Vec2(halfW, halfH);
    const platform::Vec3 rel = (parent ? parent->Position() : platform::Vec3(0)) - canvas->transform().Position() +
                               platform::Vec3(anchored, 0);
    const float left = rel.x + cx - size.x * 0.5f, right = rel.x + cx + size.x * 0.5f;
    const float bottom = rel.y + cy - size.y * 0.5f, top = rel.y + cy + size.y * 0.5f;
    if (right > halfW) cx -= right - halfW;
    if (left < -halfW) cx += -halfW - left;
    if (top > halfH) cy -= top - halfH;
    if (bottom < -halfH) cy += -halfH - bottom;
  }
  transform().localPosition = {cx, cy, at.z};
  transform().localScale = t->transform().localScale;
  const bool shown = t->gameObject().ActiveSelf() && t->enabled && !t->text.empty();
  image->color = {kSkyColor.r, kSkyColor.g, kSkyColor.b, shown ? opacity * t->color.a : 0};
}

void HudLayout::Start() {
  std::vector<HudBacking*> backings;
  if (platform::GameObject* c = canvas.Get()) c->GetComponentsInChildren(backings, false);
  for (HudBacking* b : backings) b->Update();
}

HudBacking& MakeHudBacking(platform::Engine& engine, platform::Transform& parent, const char* name) {
  platform::GameObject& o = engine.CreateObject(name, &parent);
  platform::Image& image = o.AddComponent<platform::Image>();
  image.raycastTarget = false;
  image.color = {0, 0, 0, 0};
  static const platform::SpritePtr rounded = [] {
    auto s = std::make_shared<platform::Sprite>();
    s->name = "backing";
    s->kind = "rounded";
    return s;
  }();
  image.sprite = rounded;
  return o.AddComponent<HudBacking>();
}

}  // namespace scenes
