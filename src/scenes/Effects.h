#pragma once
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Render.h"
#include "platform/Ui.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class Engine;
}
namespace game {
class Controller;
}

namespace scenes {

// Whether the game scene answers its events with flashes, streaks, a shake
// and a camera that follows the falling ball. They are drawn only: a run is
// the same, frame for frame and line for line of its trace, either way.
void SetEffects(bool on);
bool EffectsOn();

// The game scene's answers to what happens in a run, read from the scene as a
// player would see it (the ball's colour, the message line, the death flag),
// so the game's rules know nothing of them: a flash and a ring in the gate's
// colour when a gate dyes the ball, a flash and speed lines with "Boost", a
// red vignette and a shake with "Bad", and at death the cameras tilt after
// the sinking ball. Made after the controller, so its tick sees the frame's
// changes; it moves the cameras after their framing has placed them.
class EffectsView : public platform::SceneComponent<EffectsView> {
 public:
  platform::Ref<game::Controller> controller;
  platform::Ref<platform::Text> communique;
  platform::Ref<platform::Camera> camera;  // the main camera, to find the ball on screen
  std::vector<platform::Ref<platform::Transform>> cameras;
  platform::Ref<platform::CanvasScaler> scaler;
  platform::Ref<platform::Image> flash, vignette, burst;
  std::vector<platform::Ref<platform::Image>> streaks;

  void Start() override;
  void Update() override;

 private:
  void Trigger(float dt);
  void Animate(float dt);
  platform::Vec2 HalfCanvas() const;  // half the screen's size in canvas units
  void AnimateBurst(platform::Vec2 half);
  void AnimateStreaks(platform::Vec2 half);
  void MoveCameras();
  // The ball's place in canvas units (from the canvas centre), if on screen.
  bool BallOnCanvas(platform::Vec2& out) const;

  platform::Color lastBall_{1, 1, 1, 1};
  float lastMessageAlpha_ = 0;
  std::string lastMessage_;
  platform::Color flashColor_{1, 1, 1, 1};
  float flashAge_ = 99, burstAge_ = 99, boostAge_ = 99, badAge_ = 99, deathAge_ = -1;
  platform::Color burstColor_{1, 1, 1, 1};
  bool streaksHidden_ = false;  // by the last frame, and not shown since
  std::uint32_t seed_ = 1;      // the streaks' own scatter: never the game's random source
};

// The end screen's own lines beyond the two the game writes: a title, and
// "New best!" when this run raised the stored best of its difficulty (always
// shown, not an effect); and its buttons' pressed look, the menu's.
class EndScreenView : public platform::SceneComponent<EndScreenView> {
 public:
  platform::Ref<platform::GameObject> newBest;
  struct Press {
    platform::Ref<platform::PointerEvents> button;
    platform::Ref<platform::Image> fill, shade;
    platform::Ref<platform::Transform> label;
    float age = 99;  // seconds since it was let go
  };
  std::vector<Press> presses;
  void Start() override;
  void Update() override;

 private:
  void Presses(float dt);
  int bestAtStart_ = 0;
  bool decided_ = false;
};

// Makes the effects' interface in `layer`, a canvas object made before the
// HUD's, so that the score and the message line read over a flash or the
// vignette, and adds the view to it.
EffectsView& AddEffectsView(platform::Engine& engine, game::Controller& controller, platform::GameObject& layer,
                            platform::CanvasScaler& scaler, platform::Text& communique, platform::Camera& camera,
                            std::vector<platform::Ref<platform::Transform>> cameras);

}  // namespace scenes
