#pragma once
#include "player/PlayerAction.h"

namespace game {

// An action that lasts a fixed time and reports its progress, which is not
// clamped: the last frame can pass 1.
class PlayerMovement : public PlayerAction {
 public:
  PlayerMovement(Player& player, float duration) : PlayerAction(player), b(duration) {}
  void Begin() override;
  void End() override;
  bool Update() override;
  virtual void Action(float value) { (void)value; }

  float a = 0;  // seconds elapsed
  float b;      // duration in seconds
};

}  // namespace game
