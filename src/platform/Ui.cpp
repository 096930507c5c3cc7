/*
 * Turns the interface tree into pixel rectangles and keeps text fields in step with their labels.
 * An element finds its canvas by walking up its parents, takes pixels per reference unit from that
 * canvas's scaler (1 without one), and combines node position, anchors, size and pivot.
 * ShownElements runs this over whole canvases to list what is on screen. Painted sprites and
 * scaler answers are worked out on demand and cached in mutable members, so even const calls here
 * can write.
 */
#include "platform/Ui.h"

#include "platform/Engine.h"

#include <algorithm>
#include <cmath>

namespace platform {

std::shared_ptr<const Sprite> Sprite::Painted(std::string name, std::function<std::shared_ptr<const Sprite>()> paint) {
  auto s = std::make_shared<Sprite>();
  s->name = std::move(name);
  s->paint_ = std::move(paint);
  return s;
}

// Follows a chain of painted sprites to its end. The painter runs once; if it returns null, this
// sprite itself is the picture from then on.
const Sprite& Sprite::Picture() const {
  if (paint_) {
    // Let go of the painter first: a painter that asks for its own picture
    // gets the blank sprite, not a second run of itself.
    auto paint = std::move(paint_);
    paint_ = nullptr;
    picture_ = paint();
  }
  return picture_ ? picture_->Picture() : *this;
}

// The reference returned is to the cache itself, so the next call with other inputs changes what
// it shows. Any new setting that Compute reads must also be compared and stored here.
const CanvasScaler::Asked& CanvasScaler::Answer(float w, float h) const {
  if (w != last_.w || h != last_.h || referenceResolution != last_.reference || matchWidthOrHeight != last_.match ||
      expand != last_.expand) {
    const float scale = Compute(w, h);
    last_ = {w, h, referenceResolution, matchWidthOrHeight, expand, scale, {w / scale, h / scale}};
  }
  return last_;
}

float CanvasScaler::ScaleFactor(float w, float h) const { return Answer(w, h).scale; }
Vec2 CanvasScaler::CanvasSize(float w, float h) const { return Answer(w, h).size; }

float CanvasScaler::Compute(float w, float h) const {
  // Without a usable size the scale is 1, which also keeps Answer from dividing by zero.
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || w <= 0 || h <= 0) return 1;
  if (expand) return std::min(w / referenceResolution.x, h / referenceResolution.y);
  const float logW = std::log2(w / referenceResolution.x);
  const float logH = std::log2(h / referenceResolution.y);
  // Blending the logarithms gives a geometric mean. With a 1080x1920 reference on a 2160x1920
  // screen, logW is 1 and logH is 0: match 0 gives 2, match 0.5 about 1.41 and match 1 gives 1.
  return std::exp2(logW + (logH - logW) * matchWidthOrHeight);
}

Canvas* UiElement::FindCanvas() const {
  for (const Transform* t = &transform(); t; t = t->Parent())
    if (auto* c = t->gameObject().GetComponent<Canvas>()) return c;
  return nullptr;
}

// Without a canvas above, returns false and leaves min and max untouched.
bool UiElement::ScreenRect(Vec2& min, Vec2& max) const {
  Canvas* canvas = FindCanvas();
  if (!canvas) return false;
  const auto& screen = gameObject().engine().GetScreen();
  const float w = static_cast<float>(screen.width), h = static_cast<float>(screen.height);
  float scale = 1;
  if (auto* scaler = canvas->gameObject().GetComponent<CanvasScaler>()) scale = scaler->ScaleFactor(w, h);
  const Vec3 rel = transform().Position() - canvas->transform().Position();
  const Vec3 lossy = transform().LossyScale();
  const Vec2 canvasSize{w / scale, h / scale};  // reference units
  Vec2 anchored{0, 0};
  // Node positions know nothing of anchors, so the offsets of this element and of each element
  // above it, short of the canvas, are added up. On a canvas 1080 units wide, an anchor at x = 1
  // adds (1 - 0.5) * 1080 = 540, the right edge as measured from the centre. Only the first
  // element on a node counts.
  for (const Transform* t = &transform(); t && !t->gameObject().GetComponent<Canvas>(); t = t->Parent())
    for (const auto& c : t->gameObject().Components())
      if (const auto* e = dynamic_cast<const UiElement*>(c.get())) {
        anchored += ((e->anchorMin + e->anchorMax) * 0.5f - Vec2(0.5f)) * canvasSize;
        break;
      }
  const Vec2 at{w * 0.5f + (rel.x + anchored.x) * scale, h * 0.5f + (rel.y + anchored.y) * scale};
  const Vec2 spread = (anchorMax - anchorMin) * canvasSize;
  // A mirrored node has a negative scale; the absolute value keeps min below max.
  const Vec2 extent = glm::abs(Vec2{(size.x + spread.x) * lossy.x * scale, (size.y + spread.y) * lossy.y * scale});
  min = at - extent * pivot;
  max = min + extent;
  return true;
}

// Leaves the node's own scale out, unlike ScreenRect.
Vec2 UiElement::EffectiveSize() const {
  if (anchorMin == anchorMax) return size;
  Canvas* canvas = FindCanvas();
  if (!canvas) return size;
  const auto& screen = gameObject().engine().GetScreen();
  const float w = static_cast<float>(screen.width), h = static_cast<float>(screen.height);
  float scale = 1;
  if (auto* scaler = canvas->gameObject().GetComponent<CanvasScaler>()) scale = scaler->ScaleFactor(w, h);
  return size + (anchorMax - anchorMin) * Vec2(w / scale, h / scale);
}

float UiElement::GroupAlpha() const {
  float alpha = 1;
  for (const Transform* t = &transform(); t; t = t->Parent()) {
    if (auto* g = t->gameObject().GetComponent<CanvasGroup>()) alpha *= g->alpha;
    // Tested after the multiplication, so a group on the canvas object itself still counts.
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
      // Bytes of the form 10xxxxxx continue a character and are not counted. With a limit of 2,
      // "aéb" is cut at byte 3, where b would be the third character.
      if ((static_cast<unsigned char>(v[i]) & 0xC0) != 0x80 && ++characters > characterLimit) {
        v.resize(i);
        break;
      }
    }
  }
  // Compared after the cut, so typing past a full field fires nothing. The label is updated before
  // the callback runs.
  if (v == text) return;
  text = v;
  if (Text* t = textComponent.Get()) t->text = text;
  if (onValueChanged) onValueChanged(text);
}

void InputField::EndEdit() {
  // Cleared first, so the callback sees the field as no longer focused. It fires even if the text
  // never changed.
  focused = false;
  if (onEndEdit) onEndEdit(text);
}

// Carries text assigned directly to the field over to the label, without firing onValueChanged,
// and shows the placeholder only while the field is empty.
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

// The order is that of the roots, then of each tree, so the caller's order of roots matters. Group
// alpha is not looked at: a faded-out element is still listed.
void ShownElements(const std::vector<GameObject*>& roots, std::vector<ShownElement>& out) {
  out.clear();
  std::vector<UiElement*> elements;
  for (GameObject* root : roots) {
    if (root->IsTemplate() || !root->GetComponent<Canvas>()) continue;
    elements.clear();
    root->GetComponentsInChildren(elements, true);
    for (UiElement* e : elements) {
      Vec2 mn, mx;
      if (e->enabled && e->ScreenRect(mn, mx)) out.push_back({e, dynamic_cast<Text*>(e), mn, mx});
    }
  }
}

}  // namespace platform
