#pragma once
#include <cstdint>

namespace game {

class Player;

// An action in the controller's action slot. The base action never ends: it is
// the empty action the slot returns to.
class PlayerAction {
 public:
  explicit PlayerAction(Player& player) : player(&player) {}
  virtual ~PlayerAction() = default;
  virtual void Begin() {}
  virtual void End() {}
  virtual bool Update() { return false; }

  Player* player;
};

}  // namespace game
