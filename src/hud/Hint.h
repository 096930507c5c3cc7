#pragma once
#include "core/StoredSettings.h"
#include "platform/Object.h"
#include "platform/Ui.h"

#include <string>

namespace game {

// How to play, shown over the first run until it has been seen once, for the
// device in use: the gamepad's pad and A, the arrow keys and Space, or the
// screen zones or swipes of the chosen control scheme. Where the program lets
// frames be held (a player at a window or a page) the run waits under it for
// the first press, which only closes it; elsewhere the run goes on underneath
// and it goes at the first touch or key, after a few seconds, or when the
// ball falls. The preferences store remembers that it was seen.
class Hint : public platform::SceneComponent<Hint> {
 public:
  static constexpr const char* kShownKey = StoredSettings::kHintShown;
  static constexpr float kSeconds = 4.0f;

  // Set in the scene: the whole hint, and its part for each control scheme.
  platform::Ref<platform::CanvasGroup> group;
  platform::Ref<platform::GameObject> zones;
  platform::Ref<platform::GameObject> swipes;
  platform::Ref<platform::GameObject> keys;
  platform::Ref<platform::GameObject> pad;

  void Start() override;
  void Update() override;

 private:
  void Close();
  float shown_ = 0;      // seconds on screen
  bool waited_ = false;  // the run waited under it for the first press
};

}  // namespace game
