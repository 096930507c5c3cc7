// Keyboard and gamepad focus over the interface: which controls it visits,
// in which order, and what moving and activating it does.
#include "platform/Engine.h"

#include "platform/Contained.h"
#include "platform/Input.h"
#include "platform/Ui.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

using detail::Contained;

bool CanFocus(const GameObject& o) {
  if (auto* p = o.GetComponent<PointerEvents>())
    if (p->IsActiveAndEnabled() && p->interactable && p->onClick) return true;
  if (auto* f = o.GetComponent<InputField>()) return f->IsActiveAndEnabled();
  return false;
}

// The element that gives a control its place on screen: its first one.
const UiElement* Shape(const GameObject& o) {
  for (const auto& c : o.Components())
    if (auto* e = dynamic_cast<const UiElement*>(c.get()); e && e->enabled) return e;
  return nullptr;
}

Vec2 Centre(Vec2 mn, Vec2 mx) { return (mn + mx) * 0.5f; }

}  // namespace

void Engine::CollectFocusables() const {
  focusScratch_.clear();
  for (GameObject* r : roots_) {
    if (r->IsTemplate() || !r->ActiveSelf() || !r->GetComponent<Canvas>()) continue;
    std::vector<UiElement*>& elements = raycastScratch_;
    elements.clear();
    r->GetComponentsInChildren(elements, true);
    for (UiElement* e : elements) {
      GameObject& o = e->gameObject();
      if (Shape(o) != e || !CanFocus(o)) continue;
      Vec2 mn, mx;
      // A control faded out (the end screen before it shows) cannot be reached.
      if (!e->ScreenRect(mn, mx) || e->GroupAlpha() < 0.5f) continue;
      focusScratch_.push_back({&o, mn, mx, 0, static_cast<int>(focusScratch_.size())});
    }
  }
  // Reading order: rows from the top, each from the left. A control whose
  // centre lies within half a control's height of the row's first one (the
  // highest) shares its row. Plain sorts with a total order: no buffer.
  auto centreY = [](const Focusable& f) { return (f.min.y + f.max.y) * 0.5f; };
  std::sort(focusScratch_.begin(), focusScratch_.end(), [&](const Focusable& a, const Focusable& b) {
    return centreY(a) != centreY(b) ? centreY(a) > centreY(b) : a.index < b.index;
  });
  int row = 0;
  for (std::size_t i = 0, first = 0; i < focusScratch_.size(); ++i) {
    const Focusable& f = focusScratch_[i];
    const Focusable& top = focusScratch_[first];
    const float tolerance = 0.5f * std::min(f.max.y - f.min.y, top.max.y - top.min.y);
    if (centreY(top) - centreY(f) > tolerance) {
      ++row;
      first = i;
    }
    focusScratch_[i].row = row;
  }
  std::sort(focusScratch_.begin(), focusScratch_.end(), [](const Focusable& a, const Focusable& b) {
    if (a.row != b.row) return a.row < b.row;
    const float ax = a.min.x + a.max.x, bx = b.min.x + b.max.x;
    return ax != bx ? ax < bx : a.index < b.index;
  });
}

void Engine::Focusables(std::vector<GameObject*>& out) const {
  CollectFocusables();
  out.clear();
  for (const Focusable& f : focusScratch_) out.push_back(f.object);
}

GameObject* Engine::KeyFocus() const {
  GameObject* o = keyFocus_.Get();
  if (!o || !o->ActiveInHierarchy() || !CanFocus(*o)) return nullptr;
  const UiElement* e = Shape(*o);
  return e && e->GroupAlpha() >= 0.5f ? o : nullptr;
}

bool Engine::KeyFocusRing(Vec2& min, Vec2& max) const {
  if (!keyFocusShown_) return false;
  GameObject* o = KeyFocus();
  const UiElement* e = o ? Shape(*o) : nullptr;
  return e && e->ScreenRect(min, max);
}

void Engine::MoveKeyFocus(GameObject* to) {
  PointerEvents* next = to ? to->GetComponent<PointerEvents>() : nullptr;
  if (next != hovered_.Get()) {
    if (PointerEvents* old = hovered_.Get())
      if (old->onPointerExit) Contained(*this, "pointer exit", [&] { old->onPointerExit(); });
    hovered_ = next;
    if (next && next->onPointerEnter) Contained(*this, "pointer enter", [&] { next->onPointerEnter(); });
  }
  if (trace_.On() && to && (to != keyFocus_.Get() || !keyFocusShown_)) trace_.Emit("focus", {{"name", to->Name()}});
  keyFocus_ = to;
  keyFocusShown_ = to != nullptr;
}

void Engine::FocusControl(GameObject* control) {
  if (control && control->ActiveInHierarchy() && CanFocus(*control)) MoveKeyFocus(control);
}

int Engine::KeyFocusIndex() const {
  int at = -1;
  if (GameObject* f = KeyFocus())
    for (std::size_t i = 0; i < focusScratch_.size(); ++i)
      if (focusScratch_[i].object == f) at = static_cast<int>(i);
  return at;
}

void Engine::ActivateKeyFocus(GameObject& o) {
  if (auto* field = o.GetComponent<InputField>()) {
    Focus(field);
  } else if (auto* p = o.GetComponent<PointerEvents>(); p && p->onClick) {
    Contained(*this, "click", [&] { p->onClick(); });
  }
}

// Arrows: the nearest control that way, counting sideways distance double.
int Engine::NearestToward(int at, Vec2 dir, int otherwise) const {
  const Focusable& here = focusScratch_[static_cast<std::size_t>(at)];
  const Vec2 c = Centre(here.min, here.max);
  float best = 1e30f;
  int to = otherwise;
  for (std::size_t i = 0; i < focusScratch_.size(); ++i) {
    if (static_cast<int>(i) == at) continue;
    const Vec2 d = Centre(focusScratch_[i].min, focusScratch_[i].max) - c;
    const float along = d.x * dir.x + d.y * dir.y;
    if (along <= 1.0f) continue;
    const float across = std::abs(d.x * dir.y - d.y * dir.x);
    const float score = along + 2.0f * across;
    if (score < best) {
      best = score;
      to = static_cast<int>(i);
    }
  }
  return to;
}

void Engine::NavigateUi() {
  bool any = false;
  for (bool pressed : input_.navPressed) any = any || pressed;
  if (!any) return;
  CollectFocusables();
  if (focusScratch_.empty()) return;
  const auto n = static_cast<int>(focusScratch_.size());
  const int at = KeyFocusIndex();
  // Typing into a field: Tab leaves it (and ends the edit).
  if (FocusedInputField() && (input_.NavPressed(Nav::Next) || input_.NavPressed(Nav::Previous))) Focus(nullptr);
  if (at < 0 || !keyFocusShown_) {
    // The first press shows where the focus is: on the control the pointer
    // rests on, else the first one.
    MoveKeyFocus(focusScratch_[static_cast<std::size_t>(at < 0 ? 0 : at)].object);
    return;
  }
  if (input_.NavPressed(Nav::Activate)) {
    ActivateKeyFocus(*focusScratch_[static_cast<std::size_t>(at)].object);
    return;
  }
  int to = at;
  if (input_.NavPressed(Nav::Next)) to = (at + 1) % n;
  if (input_.NavPressed(Nav::Previous)) to = (at + n - 1) % n;
  const struct {
    Nav nav;
    Vec2 dir;
  } arrows[] = {{Nav::Up, {0, 1}}, {Nav::Down, {0, -1}}, {Nav::Left, {-1, 0}}, {Nav::Right, {1, 0}}};
  for (const auto& a : arrows)
    if (input_.NavPressed(a.nav)) to = NearestToward(at, a.dir, to);
  MoveKeyFocus(focusScratch_[static_cast<std::size_t>(to)].object);
}

}  // namespace platform
