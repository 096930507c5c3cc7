#include "scenes/HudBacking.h"

#include "scenes/Art.h"

#include "platform/Engine.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace scenes {

namespace {

// Lines as the text breaks them itself: how many, and the longest's length.
struct TextLines {
  std::size_t longest = 0, count = 1;
};

TextLines LinesOf(const std::string& text) {
  TextLines out;
  for (std::size_t from = 0, to; from <= text.size(); from = to + 1, ++out.count) {
    to = std::min(text.find('\n', from), text.size());
    out.longest = std::max(out.longest, to - from);
    if (to == text.size()) break;
  }
  return out;
}

}  // namespace

platform::Image* HudBacking::Find(const platform::Text& t) {
  if (!image_) image_ = gameObject().GetComponent<platform::Image>();
  if (!image_) return nullptr;
  if (!canvas_)
    if ((canvas_ = t.FindCanvas())) scaler_ = canvas_->gameObject().GetComponent<platform::CanvasScaler>();
  return image_.Get();
}

void HudBacking::Update() {
  platform::Text* t = label.Get();
  if (!t) return;
  platform::Image* image = Find(*t);
  if (!image) return;
  const platform::Canvas* canvas = canvas_.Get();
  const platform::Screen& screen = gameObject().engine().GetScreen();
  const auto w = static_cast<float>(screen.width), h = static_cast<float>(screen.height);
  const platform::CanvasScaler* scaler = scaler_.Get();
  // Kept by the scaler with its scale: divided here as a pair, the
  // compiler divided whatever lay beside them on the stack too, the
  // costliest instruction of the backing's tick.
  const platform::Vec2 canvasSize = scaler ? scaler->CanvasSize(w, h) : platform::Vec2(w, h);
  const float canvasW = canvasSize.x, canvasH = canvasSize.y;
  // Around the text as it is drawn, not its whole box: the run start may
  // shrink the type (a portrait screen) while the box stays. The width is
  // an estimate of the glyphs' from their count, within the box.
  const float f = static_cast<float>(t->fontSize);
  // A label stretched across the canvas is as wide as the canvas makes it.
  const platform::Vec2 box = canvas && t->anchorMin != t->anchorMax
                                 ? t->size + (t->anchorMax - t->anchorMin) * platform::Vec2(canvasW, canvasH)
                                 : t->size;
  // The longest line sets the width.
  const TextLines lines = LinesOf(t->text);
  const float glyphs = static_cast<float>(lines.longest);
  const platform::Vec2 size{std::min(box.x, 0.58f * f * glyphs) + 2 * margin * f,
                            f * 1.25f * static_cast<float>(lines.count) + margin * f};
  const platform::Vec3 at = t->transform().localPosition;
  const platform::Vec2 boxMin{at.x - t->pivot.x * box.x, at.y - t->pivot.y * box.y};
  const float cx = t->align == platform::TextAlign::Center  ? boxMin.x + box.x * 0.5f
                   : t->align == platform::TextAlign::Right ? boxMin.x + box.x - size.x * 0.5f + margin * f
                                                            : boxMin.x + size.x * 0.5f - margin * f;
  image->size = size;
  image->pivot = {0.5f, 0.5f};
  platform::Vec2 centre{cx, boxMin.y + box.y * 0.5f};
  if (canvas) centre = OnCanvas(*t, *canvas, centre, size, platform::Vec2(canvasW * 0.5f, canvasH * 0.5f));
  transform().localPosition = {centre.x, centre.y, at.z};
  transform().localScale = t->transform().localScale;
  const bool shown = t->gameObject().ActiveSelf() && t->enabled && !t->text.empty();
  image->color = {kSkyColor.r, kSkyColor.g, kSkyColor.b, shown ? opacity * t->color.a : 0};
}

// A label near the canvas's edge (the score in its corner) keeps its pill
// inside the screen: the pill moves in rather than out past the edge.
platform::Vec2 HudBacking::OnCanvas(const platform::Text& t, const platform::Canvas& canvas, platform::Vec2 centre,
                                    platform::Vec2 size, platform::Vec2 half) const {
  const platform::Transform* parent = transform().Parent();
  // Where the label is anchored (a line on the bottom edge) counts too.
  const platform::Vec2 anchored = ((t.anchorMin + t.anchorMax) * 0.5f - platform::Vec2(0.5f)) * 2.0f * half;
  const platform::Vec3 rel =
      (parent ? parent->Position() : platform::Vec3(0)) - canvas.transform().Position() + platform::Vec3(anchored, 0);
  const float left = rel.x + centre.x - size.x * 0.5f, right = rel.x + centre.x + size.x * 0.5f;
  const float bottom = rel.y + centre.y - size.y * 0.5f, top = rel.y + centre.y + size.y * 0.5f;
  if (right > half.x) centre.x -= right - half.x;
  if (left < -half.x) centre.x += -half.x - left;
  if (top > half.y) centre.y -= top - half.y;
  if (bottom < -half.y) centre.y += -half.y - bottom;
  return centre;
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
