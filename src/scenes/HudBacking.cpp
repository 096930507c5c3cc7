#include "scenes/HudBacking.h"

#include "scenes/Art.h"

#include "platform/Engine.h"

#include <algorithm>
#include <memory>

namespace scenes {

void HudBacking::Update() {
  platform::Text* t = label.Get();
  platform::Image* image = gameObject().GetComponent<platform::Image>();
  if (!t || !image) return;
  // Around the text as it is drawn, not its whole box: the run start may
  // shrink the type (a portrait screen) while the box stays. The width is
  // an estimate of the glyphs' from their count, within the box.
  const float f = static_cast<float>(t->fontSize);
  const float glyphs = static_cast<float>(t->text.size());
  const platform::Vec2 size{std::min(t->size.x, 0.58f * f * glyphs) + 2 * margin * f, f * 1.25f + margin * f};
  const platform::Vec3 at = t->transform().localPosition;
  const platform::Vec2 boxMin{at.x - t->pivot.x * t->size.x, at.y - t->pivot.y * t->size.y};
  const float cx = t->align == platform::TextAlign::Center  ? boxMin.x + t->size.x * 0.5f
                   : t->align == platform::TextAlign::Right ? boxMin.x + t->size.x - size.x * 0.5f + margin * f
                                                            : boxMin.x + size.x * 0.5f - margin * f;
  image->size = size;
  image->pivot = {0.5f, 0.5f};
  transform().localPosition = {cx, boxMin.y + t->size.y * 0.5f, at.z};
  transform().localScale = t->transform().localScale;
  const bool shown = t->gameObject().ActiveSelf() && t->enabled && !t->text.empty();
  image->color = {kSkyColor.r, kSkyColor.g, kSkyColor.b, shown ? opacity * t->color.a : 0};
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
