#include "platform/Ui.h"

#include "platform/Engine.h"

#include <cmath>

namespace platform {

float CanvasScaler::ScaleFactor(float w, float h) const {
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || w <= 0 || h <= 0) return 1;
  const float logW = std::log2(w / referenceResolution.x);
  const float logH = std::log2(h / referenceResolution.y);
  return std::exp2(logW + (logH - logW) * matchWidthOrHeight);
}

Canvas* UiElement::FindCanvas() const {
  for (const Transform* t = &transform(); t; t = t->Parent())
    if (auto* c = t->gameObject().GetComponent<Canvas>()) return c;
  return nullptr;
}

bool UiElement::ScreenRect(Vec2& min, Vec2& max) const {
  Canvas* canvas = FindCanvas();
  if (!canvas) return false;
  const auto& screen = gameObject().engine().GetScreen();
  const float w = static_cast<float>(screen.width), h = static_cast<float>(screen.height);
  float scale = 1;
  if (auto* scaler = canvas->gameObject().GetComponent<CanvasScaler>()) scale = scaler->ScaleFactor(w, h);
  const Vec3 rel = transform().Position() - canvas->transform().Position();
  const Vec3 lossy = transform().LossyScale();
  const Vec2 at{w * 0.5f + rel.x * scale, h * 0.5f + rel.y * scale};
  const Vec2 extent = glm::abs(Vec2{size.x * lossy.x * scale, size.y * lossy.y * scale});
  min = at - extent * pivot;
  max = min + extent;
  return true;
}

float UiElement::GroupAlpha() const {
  float alpha = 1;
  for (const Transform* t = &transform(); t; t = t->Parent()) {
    if (auto* g = t->gameObject().GetComponent<CanvasGroup>()) alpha *= g->alpha;
    if (t->gameObject().GetComponent<Canvas>()) break;
  }
  return alpha;
}

void InputField::SetTextFromInput(const std::string& value) {
  std::string v = value;
  if (characterLimit > 0) {
    // The limit counts characters, and a cut never splits one's UTF-8 bytes.
    int characters = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if ((static_cast<unsigned char>(v[i]) & 0xC0) != 0x80 && ++characters > characterLimit) {
        v.resize(i);
        break;
      }
    }
  }
  if (v == text) return;
  text = v;
  if (Text* t = textComponent.Get()) t->text = text;
  if (onValueChanged) onValueChanged(text);
}

void InputField::EndEdit() {
  focused = false;
  if (onEndEdit) onEndEdit(text);
}

void InputField::Update() {
  if (Text* t = textComponent.Get()) {
    if (t->text != text) t->text = text;
  }
  if (Text* p = placeholder.Get()) p->gameObject().SetActive(text.empty());
}

std::vector<Text*> TextsInChildren(GameObject& object) {
  std::vector<Text*> out;
  object.GetComponentsInChildren(out, true);
  return out;
}

}  // namespace platform
