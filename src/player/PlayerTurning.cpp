/*
 * Rolls the player's frame and camera together from start to finish, and moves the player to the
 * next position partway through. Set and End are a pair: one rotates the ball's parent, the other
 * rotates it back using the stored direction.
 */
#include "player/PlayerTurning.h"

#include "core/Controller.h"
#include "player/Player.h"

#include <stdexcept>

namespace game {

namespace {
platform::Transform& BallParent(Player& p) { return Need(p.modelParent, "the player has no ball parent"); }
}  // namespace

void PlayerTurning::Set(const platform::Quat& s, const platform::Quat& f, std::int8_t d) {
  start = s;
  finish = f;
  direction = d;
  // The ball's spin axis turns with the view for the length of the turn.
  BallParent(*player).Rotate(platform::kUp, 45.0f * static_cast<float>(direction), platform::Transform::Space::Self);
  changed = false;
}

void PlayerTurning::Begin() {
  player->moveBlock = true;
  player->move = false;
  a = 0;
}

void PlayerTurning::Action(float value) {
  player->SetRotation(platform::Nlerp(start, finish, value));
  // The flag makes this happen on the first frame past 0.7 and not on later ones; Set clears it
  // for the next turn.
  if (value > 0.7f && !changed) {
    changed = true;
    Controller& c = Need(player->controller, "the player has no controller");
    c.PlayerPositionChange(direction);
    c.Event(true);
  }
}

void PlayerTurning::End() {
  player->move = false;
  player->moveBlock = false;
  BallParent(*player).Rotate(-platform::kUp, 45.0f * static_cast<float>(direction), platform::Transform::Space::Self);
}

}  // namespace game
