#pragma once
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Task.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace game {

class Map;
class Player;
class Stock;
class UI;
class Control;
class PlayerAction;
class Music;
class Cues;

// The run's controller: starts the run, drives the frame, owns the score,
// speed, colour counts and the ball's position mask, judges the ball at every
// survival check and runs the death sequence. One per load of the game scene;
// the statics carry over between runs.
class Controller : public platform::SceneComponent<Controller> {
 public:
  Controller();
  ~Controller() override;

  // Set in the scene.
  platform::Ref<Map> map;
  platform::Ref<Player> player;
  platform::Ref<Stock> stock;
  platform::Ref<UI> ui;
  platform::Ref<platform::Transform> cameraTransform;
  platform::Ref<Cues> cues;  // may be absent: the run is then silent but for the music

  std::int32_t score = 0;
  float speed = 1.0f;
  std::unique_ptr<Control> control;
  // The action slot: which action runs now. The turn and the flip belong to
  // the player and the empty action to this controller, so the slot names one
  // rather than pointing into either.
  enum class Slot : std::uint8_t { Empty, Turning, Gravity };
  Slot playerAction = Slot::Empty;
  std::unique_ptr<PlayerAction> playerActionEmpty;
  std::array<std::uint8_t, 3> playerColors{0, 0, 0};
  std::uint8_t playerPosition = 1;

  // Static because they outlive one run's controller.
  // True from the first step of the death sequence until the next run begins.
  static inline bool death = false;
  // The game scene's one controller, for code that holds no handle of its own.
  static inline platform::Ref<Controller> it;
  // The music player, which survives scene loads; empty while music is off.
  static inline platform::Ref<Music> music;
  // Progress of the death sequence's fade, from 0 upwards; the end screen's
  // buttons act only from 0.8 on. Keeps the last run's value until the next
  // death sequence starts.
  static inline float t = 0;

  void Beginning();
  void Update() override;  // the frame tick
  void PlayerActionNew(PlayerAction& action);
  void PlayerActionEnd();
  // The action in the slot; nullptr before the run starts.
  PlayerAction* SlotAction() const;

  void PlayerPositionChange(std::int8_t direction);
  void PlayerPositionChange();
  void Event(bool curve);
  void Score(std::int32_t value);
  void ScoreColor(const platform::Color& color);
  platform::Task Death();

  // The shortest decimal text that reads back as the same float (1.05, 1.1, 2).
  static std::string ShortestDecimal(float value);

 private:
  void SetPosition(std::uint8_t mask);
  // The death sequence's steps: the ball leaves its own layer, so that the
  // tube's camera draws it and the tiles hide it as it drops, then each frame
  // of the fall and the fade.
  void BallToDefaultLayer();
  void DeathStep(float dt);
  std::unique_ptr<Control> keyboard_;  // run after `control` where a keyboard or a gamepad is
  bool hasKeyboard_ = false;
};

}  // namespace game
