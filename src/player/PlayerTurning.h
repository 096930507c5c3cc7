#pragma once
#include "platform/Math.h"
#include "player/PlayerMovement.h"

#include <cstdint>

namespace game {

// The turn by one tile: frame and camera roll 45 degrees together; past 70
// percent the ball's mask moves and the survival check runs.
class PlayerTurning : public PlayerMovement {
 public:
  using PlayerMovement::PlayerMovement;
  void Begin() override;
  void End() override;
  void Action(float value) override;
  void Set(const platform::Quat& start, const platform::Quat& finish, std::int8_t direction);

  std::int8_t direction = 0;
  platform::Quat start{1, 0, 0, 0};
  platform::Quat finish{1, 0, 0, 0};
  bool changed = false;
};

}  // namespace game
