#pragma once
#include "platform/Object.h"
#include "platform/Ui.h"

#include <vector>

namespace game {

class Controller;

// The game scene's start-up: sets the cameras' field of view, then starts the
// controller, the HUD and the tube, in that order.
class Initializer : public platform::SceneComponent<Initializer> {
 public:
  platform::Ref<Controller> controller;
  std::vector<platform::Ref<platform::Transform>> editables;
  platform::Ref<platform::CanvasScaler> scaler;

  void Start() override;
};

}  // namespace game
