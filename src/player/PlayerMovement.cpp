/*
 * Adds up frame time and hands Action the fraction a / b; Begin zeroes a because the same action
 * object is used again and again.
 */
#include "player/PlayerMovement.h"

#include "player/Player.h"

#include "platform/Engine.h"

namespace game {

void PlayerMovement::Begin() {
  player->move = true;
  player->moveBlock = true;
  a = 0;
}

void PlayerMovement::End() {
  player->move = false;
  player->moveBlock = false;
}

bool PlayerMovement::Update() {
  a += player->gameObject().engine().GetTime().deltaTime;
  const float v = a / b;
  Action(v);
  return v >= 1;
}

}  // namespace game
