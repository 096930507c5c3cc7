#pragma once
#include "platform/Math.h"
#include "player/PlayerMovement.h"

namespace game {

// The gravity flip: the ball crosses the tube in the first quarter second and
// lands; the camera rolls 180 degrees between 0.2 and 1 second.
class PlayerGravity : public PlayerMovement {
 public:
  using PlayerMovement::PlayerMovement;
  void Action(float value) override;
  void Set(const platform::Vec3& startModel, const platform::Vec3& finishModel, const platform::Quat& startCamera,
           const platform::Quat& finishCamera);
  void Change();

  platform::Quat startCamera{1, 0, 0, 0};
  platform::Quat finishCamera{1, 0, 0, 0};
  platform::Vec3 startModel{0, 0, 0};
  platform::Vec3 finishModel{0, 0, 0};
};

}  // namespace game
