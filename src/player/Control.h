#pragma once
#include "platform/Math.h"
#include "platform/Object.h"

namespace game {

class Player;

// A control scheme: reads input once per frame and issues the player's
// commands. Made at run start by the controller, which owns it; the player is
// a scene object of its own, so the scheme keeps a handle to it.
class Control {
 public:
  explicit Control(Player& player);
  virtual ~Control() = default;
  virtual void Update() {}
  platform::Ref<Player> player;
};

// Screen zones: left third turns left, right third turns right, the middle flips.
class Touch : public Control {
 public:
  using Control::Control;
  void Update() override;
};

// Swipes: sideways turns, upwards flips.
class Gests : public Control {
 public:
  using Control::Control;
  void Update() override;
  platform::Vec2 start{0, 0};  // where the current touch came down, in virtual units
};

// Arrow keys and space, and a gamepad's pad (or left stick) and south face button.
class Keyboard : public Control {
 public:
  using Control::Control;
  void Update() override;
};

}  // namespace game
