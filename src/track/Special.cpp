/*
 * Lets a gate dye the ball and a finish ring score it, once each: the call that acts returns true,
 * later ones false.
 */
#include "track/Special.h"

#include "core/Controller.h"
#include "player/Player.h"

#include <stdexcept>

namespace game {

namespace {
// Throws instead of returning null, so callers use the reference unchecked.
Controller& Run() {
  Controller* c = Controller::it.Get();
  if (!c) throw std::logic_error("a special was met with no run in progress");
  return *c;
}
}  // namespace

// The masks share bits or nothing happens: a gate at 2 ignores a ball at 1 and stays unused.
bool Gate::Collide(std::uint8_t playerPosition, std::array<std::uint8_t, 3>& playerColors) {
  if (used) return false;
  if ((playerPosition & position) == 0) return false;
  Player* player = Run().player.Get();
  if (!player) throw std::logic_error("the run has no player");
  player->SetColor(playerColors, color);
  used = true;
  return true;
}

// Empties the caller's mix in place; with no player or material only the whitening is skipped.
bool Meta::Collide(std::uint8_t, std::array<std::uint8_t, 3>& playerColors) {
  if (used) return false;
  playerColors = {0, 0, 0};
  Controller& run = Run();
  run.ScoreColor(color);
  if (Player* player = run.player.Get(); player && player->material) player->material->color = platform::kWhite;
  used = true;
  return true;
}

}  // namespace game
