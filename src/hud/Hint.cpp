#include "hud/Hint.h"

#include "core/Controller.h"
#include "core/Info.h"

#include "platform/Engine.h"
#include "platform/Preferences.h"

namespace game {

void Hint::Start() {
  auto& engine = gameObject().engine();
  platform::CanvasGroup* g = group.Get();
  if (!g) return;
  if (engine.Prefs().HasKey(kShownKey)) {
    g->gameObject().SetActive(false);
    enabled = false;
    return;
  }
  g->gameObject().SetActive(true);
  g->alpha = 1;
  const bool gamepad = engine.GetInput().gamepads > 0;
  const bool keyboard = !gamepad && !engine.GetBackend().TouchFirst();
  const bool touch = !gamepad && !keyboard;
  if (platform::GameObject* o = pad.Get()) o->SetActive(gamepad);
  if (platform::GameObject* o = keys.Get()) o->SetActive(keyboard);
  if (platform::GameObject* z = zones.Get()) z->SetActive(touch && Info::control == 0);
  if (platform::GameObject* s = swipes.Get()) s->SetActive(touch && Info::control != 0);
  // Before the first frame tick: the tube is built and shown, and nothing moves.
  waited_ = engine.Hold();
}

void Hint::Update() {
  platform::CanvasGroup* g = group.Get();
  if (!g || !g->gameObject().ActiveSelf()) return;
  // The first tick after the wait: the press that ended it was the player's answer.
  if (waited_) {
    Close();
    return;
  }
  auto& engine = gameObject().engine();
  const platform::Input& in = engine.GetInput();
  // Real time: the hint is for the player, whatever the game clock does.
  shown_ += engine.GetTime().unscaledDeltaTime;
  const bool input = in.touchCount > 0 || in.keyLeft || in.keyRight || in.keySpace;
  // A ball that falls before anyone touched anything leaves the end screen to itself.
  if (input || shown_ >= kSeconds || Controller::death) Close();
}

void Hint::Close() {
  if (platform::CanvasGroup* g = group.Get()) g->gameObject().SetActive(false);
  enabled = false;
  gameObject().engine().Prefs().SetInt(kShownKey, 1);
}

}  // namespace game
