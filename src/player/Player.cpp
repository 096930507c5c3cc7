/*
 * Builds the ball at run start and turns commands into actions. Beginning must run first, since it
 * makes the two action objects, the model, its material and the colour rule that the other methods
 * use. Turn and Gravity load an action with its start and finish and pass it to the controller;
 * the action later moves things back through SetRotation or the model handle.
 */
#include "player/Player.h"

#include "core/Controller.h"
#include "core/Info.h"
#include "hud/Cues.h"
#include "player/PlayerGravity.h"
#include "player/PlayerTurning.h"
#include "track/Stock.h"

#include "platform/Engine.h"

#include <stdexcept>

namespace game {

namespace {
platform::MeshRenderer* FirstRenderer(platform::GameObject& o) {
  std::vector<platform::MeshRenderer*> found;
  o.GetComponentsInChildren(found, false);
  return found.empty() ? nullptr : found.front();
}
}  // namespace

Player::Player() = default;
Player::~Player() = default;

void Player::Beginning() {
  gravity = std::make_unique<PlayerGravity>(*this, 1.0f);
  turning = std::make_unique<PlayerTurning>(*this, 0.2f);
  platform::GameObject* skin = Info::skin.Get();
  if (!skin) throw std::logic_error("no ball model has been chosen");
  platform::GameObject& ball = gameObject().engine().Clone(*skin, &Need(modelParent, "the player has no ball parent"));
  ball.transform().localPosition = {0, 0.5f, 0};
  model = ball.transform();
  if (platform::MeshRenderer* r = FirstRenderer(ball)) {
    // The material is fetched after OwnMaterial, so that SetColor dyes this ball's material and
    // not the one the skin template draws with.
    r->OwnMaterial();
    material = r->SharedMaterial();
  } else {
    throw std::logic_error("the ball model '" + skin->Name() + "' has nothing to draw");
  }
  if (Info::difficulty == 0) {
    colorChange = ColorChangeEasy;
  } else {
    colorChange = ColorChangeOther;
  }
}

void Player::Turn(std::int8_t value) {
  // This check has to come before turning->Set, which resets the running turn and rotates the
  // ball's parent at once; a second Set before End would leave that parent 45 degrees off.
  if (moveBlock) return;
  platform::Transform& frame = Need(transform, "the player has no frame");
  const platform::Quat start = frame.Rotation();
  const platform::Vec3 e = frame.EulerAngles();
  const platform::Quat finish = platform::EulerToQuat({e.x, e.y, e.z + 45.0f * static_cast<float>(value)});
  turning->Set(start, finish, value);
  Need(controller, "the player has no controller").PlayerActionNew(*turning);
  auto& trace = gameObject().engine().GetTrace();
  if (trace.On()) trace.Emit("turn", {{"dir", value}});
}

void Player::Gravity() {
  if (moveBlock) return;
  Controller& c = Need(controller, "the player has no controller");
  platform::Transform& camera = Need(c.cameraTransform, "the player has no camera");
  const platform::Vec3 e = camera.EulerAngles();
  const platform::Quat finishCamera = platform::EulerToQuat({e.x, e.y, e.z + 180.0f});
  const platform::Quat startCamera = camera.Rotation();
  const platform::Vec3 startModel = Need(model, "the player has no ball").Position();
  // The target is the start mirrored through the world origin, so a ball at (0, -1.5, 0) crosses
  // to (0, 1.5, 0).
  gravity->Set(startModel, -startModel, startCamera, finishCamera);
  c.PlayerActionNew(*gravity);
  auto& trace = gameObject().engine().GetTrace();
  if (trace.On()) trace.Emit("flip");
}

void Player::SetRotation(const platform::Quat& rotation) {
  Need(transform, "the player has no frame").SetRotation(rotation);
  Need(Need(controller, "the player has no controller").cameraTransform, "the player has no camera")
      .SetRotation(rotation);
}

void Player::SetPosition(const platform::Vec3& position) {
  Need(model, "the player has no ball").SetPosition(position);
}

std::uint8_t Player::ColorChangeEasy(std::array<std::uint8_t, 3>&, std::uint8_t color) {
  // The same base 3 code as in ColorChangeOther for a count of one in a single colour; the counts
  // are left untouched, so gates never mix.
  static constexpr std::uint8_t kPowers[3] = {1, 3, 9};
  if (color > 2) throw std::out_of_range("primary colour " + std::to_string(color) + " does not exist");
  return kPowers[color];
}

// Adds one to the colour's count, caps each count at the difficulty d, and empties the mix when
// the sum passes d + 1. With d = 1, {1, 0, 0} plus colour 1 gives {1, 1, 0} and code 1 + 3 = 4;
// adding colour 2 makes the sum 3 > 2, so the counts and the code return to 0. Counts must stay
// below 3 for codes to be unique.
std::uint8_t Player::ColorChangeOther(std::array<std::uint8_t, 3>& colors, std::uint8_t color) {
  if (color > 2) throw std::out_of_range("primary colour " + std::to_string(color) + " does not exist");
  const std::uint8_t d = Info::difficulty;
  colors[color] = static_cast<std::uint8_t>(colors[color] + 1);
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (colors[i] > d) colors[i] = d;
    sum = static_cast<std::uint8_t>(sum + colors[i]);
  }
  if (sum > d + 1) {
    colors = {0, 0, 0};
    return 0;
  }
  return static_cast<std::uint8_t>(colors[0] + 3 * colors[1] + 9 * colors[2]);
}

void Player::SetColor(std::array<std::uint8_t, 3>& colors, std::uint8_t color) {
  if (!colorChange) throw std::logic_error("the run has no colour rule");
  const std::uint8_t code = colorChange(colors, color);
  Stock& stock = Need(Need(controller, "the player has no controller").stock, "the player has no catalogue");
  const platform::Material* entry = stock.colorMaterials.at(code).get();
  // A black catalogue entry marks a mix without a colour of its own: the counts are cleared and
  // the ball takes entry 0. A code beyond the catalogue throws from at().
  if (platform::ColorEquals(entry->color, platform::kBlack)) {
    colors = {0, 0, 0};
    entry = stock.colorMaterials.at(0).get();
  }
  if (!material) throw std::logic_error("the ball has no material");
  material->color = entry->color;
  if (Cues* cue = Need(controller, "controller").cues.Get()) cue->Dyed(color);
  auto& trace = gameObject().engine().GetTrace();
  if (trace.On()) trace.Emit("dye", {{"code", code}, {"counts", {colors[0], colors[1], colors[2]}}});
}

}  // namespace game
