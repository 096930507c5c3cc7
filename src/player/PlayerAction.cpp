/*
 * Stores the player handle through which the derived actions do their work.
 */
#include "player/PlayerAction.h"

#include "player/Player.h"

namespace game {

PlayerAction::PlayerAction(Player& player) : player(player) {}

}  // namespace game
