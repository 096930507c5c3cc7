/*
 * Plays the flip from the progress it is given: the ball crosses first while the camera rolls on
 * to the end. Set must supply the endpoints before the action runs. Landing happens once, because
 * it clears the player's move flag.
 */
#include "player/PlayerGravity.h"

#include "core/Controller.h"
#include "player/Player.h"

#include <algorithm>
#include <stdexcept>

namespace game {

namespace {
Controller& Run(Player& p) { return Need(p.controller, "the player has no controller"); }
}  // namespace

void PlayerGravity::Set(const platform::Vec3& sm, const platform::Vec3& fm, const platform::Quat& sc,
                        const platform::Quat& fc) {
  startModel = sm;
  finishModel = fm;
  startCamera = sc;
  finishCamera = fc;
}

void PlayerGravity::Action(float value) {
  Controller& c = Run(*player);
  if (platform::Transform* camera = c.cameraTransform.Get())
    camera->SetRotation(platform::Nlerp(startCamera, finishCamera, (value - 0.2f) * 1.25f));
  if (!player->move) return;
  // Progress 0.25 gives s = 1, the landing; the clamp stops a long frame from carrying the ball
  // past its target.
  const float s = value * 4.0f;
  const float f = std::clamp(s, 0.0f, 1.0f);
  if (platform::Transform* m = player->model.Get()) m->SetPosition(startModel + (finishModel - startModel) * f);
  if (s >= 1) {
    Change();
    player->move = false;
    c.Event(true);
  }
}

void PlayerGravity::Change() {
  // Position first, then rotation: in the other order a model parented under the frame would not
  // be carried round by the roll.
  if (platform::Transform* m = player->model.Get()) m->SetPosition(startModel);
  if (platform::Transform* frame = player->transform.Get()) frame->SetRotation(finishCamera);
  Run(*player).PlayerPositionChange();
}

}  // namespace game
