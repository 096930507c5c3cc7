#pragma once
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Render.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace game {

class Controller;
class PlayerGravity;
class PlayerTurning;

// The ball: clones the chosen model at run start and carries out the turn and
// the gravity flip as timed actions in the controller's action slot.
class Player : public platform::SceneComponent<Player> {
 public:
  // The colour rule: may update the counts in place; returns the mix code.
  using ColorChange = std::function<std::uint8_t(std::array<std::uint8_t, 3>& colors, std::uint8_t color)>;

  Player();
  ~Player() override;

  // Set in the scene.
  platform::Ref<Controller> controller;
  platform::Ref<platform::Transform> modelParent;
  platform::Ref<platform::Transform> transform;  // the player frame, on the tube axis

  platform::Ref<platform::Transform> model;  // the ball model, cloned at run start
  bool move = false;                         // in the air during a flip
  bool moveBlock = false;                    // an action runs: commands are dropped
  std::unique_ptr<PlayerGravity> gravity;
  std::unique_ptr<PlayerTurning> turning;
  ColorChange colorChange;
  platform::MaterialPtr material;  // the model's own material; its colour is the ball's

  void Beginning();
  void Turn(std::int8_t value);
  void Gravity();
  void SetRotation(const platform::Quat& rotation);
  void SetPosition(const platform::Vec3& position);
  void SetColor(std::array<std::uint8_t, 3>& colors, std::uint8_t color);

  static std::uint8_t ColorChangeEasy(std::array<std::uint8_t, 3>& colors, std::uint8_t color);
  static std::uint8_t ColorChangeOther(std::array<std::uint8_t, 3>& colors, std::uint8_t color);
};

}  // namespace game
