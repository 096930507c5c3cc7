#pragma once
#include "platform/Object.h"

#include <cstdint>

namespace game {

class Player;

// An action in the controller's action slot. The base action never ends: it is
// the empty action the slot returns to. The turn and the flip belong to the
// player, the empty action to the controller; each keeps a handle to the player.
class PlayerAction {
 public:
  explicit PlayerAction(Player& player);
  virtual ~PlayerAction() = default;
  virtual void Begin() {}
  virtual void End() {}
  virtual bool Update() { return false; }

  platform::Ref<Player> player;
};

}  // namespace game
