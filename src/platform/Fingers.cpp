/*
 * Turns device events, which may come several times between frames, into at most one touch phase
 * per finger and frame. The event methods change only live entries; Fill reports the list and then
 * advances it, so a second call in one frame would skip a phase.
 */
#include "platform/Fingers.h"

namespace platform {

const Fingers::Finger* Fingers::Find(std::int64_t id) const {
  // A lifted entry stays listed until Fill removes it, so one device id can appear twice; only the
  // live entry matches.
  for (const auto& f : fingers_)
    if (f.id == id && f.Live()) return &f;
  return nullptr;
}

Fingers::Finger* Fingers::Find(std::int64_t id) {
  return const_cast<Finger*>(static_cast<const Fingers*>(this)->Find(id));
}

void Fingers::Down(std::int64_t id, Vec2 position) {
  if (!Find(id)) fingers_.push_back({id, nextNumber_++, position, Finger::New, false});
}

void Fingers::Move(std::int64_t id, Vec2 position) {
  if (Finger* f = Find(id)) {
    f->position = position;
    f->moved = true;
  }
}

void Fingers::Up(std::int64_t id, Vec2 position) {
  if (Finger* f = Find(id)) {
    f->position = position;
    f->Lift();
  }
}

void Fingers::Up(std::int64_t id) {
  if (Finger* f = Find(id)) f->Lift();
}

void Fingers::UpAll() {
  for (auto& f : fingers_)
    if (f.Live()) f.Lift();
}

bool Fingers::Held(std::int64_t id) const { return Find(id) != nullptr; }

void Fingers::Fill(Input& input, const std::function<Vec2(Vec2)>& toPixels) {
  input.touchCount = 0;
  for (std::size_t i = 0; i < fingers_.size() && input.touchCount < Input::kMaxTouches; ++i) {
    const Finger& f = fingers_[i];
    Touch& t = input.touches[input.touchCount++];
    t.fingerId = f.number;
    t.position = toPixels(f.position);
    t.phase = f.state == Finger::New || f.state == Finger::NewLifted ? TouchPhase::Began
              : f.state == Finger::Lifted                            ? TouchPhase::Ended
              : f.moved                                              ? TouchPhase::Moved
                                                                     : TouchPhase::Stationary;
  }
  // What was reported moves on for the next frame.
  for (auto it = fingers_.begin(); it != fingers_.end();) {
    if (it->state == Finger::Lifted) {
      // Erasing keeps the order of landing, which First relies on when it looks at the front
      // entry.
      it = fingers_.erase(it);
      continue;
    }
    // A quick tap is NewLifted when its Began is reported and becomes Lifted here; the next Fill
    // reports Ended and erases it.
    it->state = it->state == Finger::NewLifted ? Finger::Lifted : Finger::Down;
    it->moved = false;
    ++it;
  }
}

}  // namespace platform
