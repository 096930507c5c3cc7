/*
 * Polls the frame's input and turns it into Turn or Gravity calls on the player. No scheme
 * remembers that it has already fired, so a held finger or a past-threshold swipe asks again each
 * frame. Repeats are harmless because the player drops commands while its moveBlock is set.
 */
#include "player/Control.h"

#include "player/Player.h"

#include "platform/Engine.h"
#include "platform/Render.h"

#include <cmath>

namespace game {

namespace {
// The first touch in viewport coordinates; false when no finger is down.
bool FirstTouch(platform::Engine& engine, platform::Vec2& viewport, platform::TouchPhase& phase) {
  const platform::Input& input = engine.GetInput();
  if (input.touchCount == 0) return false;
  const platform::Touch& touch = input.GetTouch(0);
  platform::Camera* camera = engine.MainCamera();
  if (!camera) return false;
  viewport = camera->ScreenToViewport(touch.position);
  phase = touch.phase;
  return true;
}
}  // namespace

Control::Control(Player& player) : player(player) {}

void Touch::Update() {
  platform::Vec2 v;
  platform::TouchPhase phase;
  if (!FirstTouch(player->gameObject().engine(), v, phase)) return;
  if (v.x < 0.34f) {
    player->Turn(-1);
  } else if (v.x > 0.67f) {
    player->Turn(1);
  } else {
    player->Gravity();
  }
}

void Gests::Update() {
  platform::Vec2 v;
  platform::TouchPhase phase;
  if (!FirstTouch(player->gameObject().engine(), v, phase)) return;
  // Measured from the screen centre in a 1920 by 1080 space, so the swipe threshold of 100 is the
  // same at any resolution: v.x 0.6 becomes 192.
  const platform::Vec2 p{(v.x - 0.5f) * 1920.0f, (v.y - 0.5f) * 1080.0f};
  if (phase == platform::TouchPhase::Began) {
    start = p;
    return;
  }
  const platform::Vec2 d = p - start;
  if (std::sqrt(d.x * d.x + d.y * d.y) <= 100.0f) return;
  // Vertical wins from half the sideways travel: 150 across and 80 up gives 160 > 150, a flip. A
  // downward swipe does nothing.
  if (std::fabs(d.y) * 2.0f > std::fabs(d.x)) {
    if (d.y > 0) player->Gravity();
  } else {
    player->Turn(d.x < 0 ? -1 : 1);
  }
}

void Keyboard::Update() {
  const platform::Input& input = player->gameObject().engine().GetInput();
  if (input.keyLeft || input.padLeft) {
    player->Turn(-1);
  } else if (input.keyRight || input.padRight) {
    player->Turn(1);
  } else if (input.keySpace || input.padFlip) {
    player->Gravity();
  }
}

}  // namespace game
