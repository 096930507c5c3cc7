#pragma once
#include "platform/Object.h"
#include "platform/Ui.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace platform {
class Camera;
class Engine;
class PointerEvents;
}  // namespace platform

namespace scenes {

// Everything that moves in the menu, in one place, so that whoever asks
// whether the menu may stop redrawing has one answer (`Animating`):
//
// - the backdrop: a short tube of rings that come towards the camera and
//   roll a lane now and then, with the chosen skin's ball rolling on its
//   floor under the main window (hidden behind every other window);
// - windows that fade and grow into place when they open;
// - buttons that darken while pressed and for a moment after.
//
// All in unscaled time (the menu's time scale is 0), all drawn only: nothing
// here touches the menu's state, the game's random source or the trace. With
// effects off (`--effects off`) nothing moves: the tube stands, windows and
// presses show at once. After kRestAfter seconds without input the tube
// comes to rest, and the next input sets it going again, so an idle menu
// ends up still.
class MenuMotion : public platform::SceneComponent<MenuMotion> {
 public:
  static constexpr float kFadeSeconds = 0.2f;
  static constexpr float kRestAfter = 30;

  // The windows are the canvas's direct children. The ball rolls below the
  // main window's buttons, in the gap its layout leaves, and only there:
  // other windows reach lower (the board's buttons) or show balls of their
  // own (the skin chooser).
  platform::Ref<platform::GameObject> canvas, mainWindow;
  platform::Ref<platform::Camera> camera;

  // A button's press shade: drawn over its fill, under its label.
  struct Press {
    platform::Ref<platform::PointerEvents> button;
    platform::Ref<platform::Image> shade;
    float age = 99;  // seconds since it was let go
    // The label and icon sink a little while pressed: where they stand otherwise.
    std::vector<std::pair<platform::Ref<platform::Transform>, platform::Vec3>> content;
  };
  std::vector<Press> presses;

  void Start() override;
  void Update() override;

  // Whether anything drawn by the menu changes from this frame to the next.
  bool Animating() const;

 private:
  struct Ring {
    platform::Ref<platform::GameObject> node;
    std::uint32_t index = 0;  // which ring of the endless stream it shows now
  };
  struct Window {
    platform::Ref<platform::GameObject> window;
    bool shown = false;
    float age = 99;  // seconds since it opened
  };

  void BuildTube();
  void Dress(Ring& ring);
  void Roll(float dt);
  void Ball(float dt);
  void Windows(float dt);
  void Presses(float dt);
  // The lane the ball takes on ring `index` of the stream: it changes by one
  // every few rings, like a player's turns.
  int Lane(std::uint32_t index) const;

  platform::Ref<platform::GameObject> tube_, ball_;
  platform::Ref<platform::GameObject> skinShown_;
  std::vector<Ring> rings_;
  std::vector<Window> windows_;
  float travel_ = 0;     // scene units the rings have come towards the camera
  float speed_ = 0;      // scene units a second, easing towards its goal
  float roll_ = 0;       // degrees the tube is turned now
  float idle_ = 0;       // seconds since the last input
  float tubeClock_ = 0;  // seconds since the tube last moved
  bool moving_ = false;
};

// The menu's motion, if the menu scene has one.
MenuMotion* FindMenuMotion(platform::Engine& engine);

}  // namespace scenes
