#pragma once
#include "core/StoredSettings.h"
#include "platform/Object.h"
#include "platform/Ui.h"

#include <string>

namespace game {

// How to play, shown over the first run until it has been seen once: the
// screen zones or the swipes of the chosen control scheme. It only shows;
// the run's timing and rules go on underneath it. It goes at the first touch
// or key, after a few seconds, or when the ball falls, and the preferences
// store remembers that it was seen.
class Hint : public platform::SceneComponent<Hint> {
 public:
  static constexpr const char* kShownKey = StoredSettings::kHintShown;
  static constexpr float kSeconds = 4.0f;

  // Set in the scene: the whole hint, and its part for each control scheme.
  platform::Ref<platform::CanvasGroup> group;
  platform::Ref<platform::GameObject> zones;
  platform::Ref<platform::GameObject> swipes;

  void Start() override;
  void Update() override;

 private:
  void Close();
  float shown_ = 0;  // seconds on screen
};

}  // namespace game
