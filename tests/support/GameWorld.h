#pragma once
// The real game scene on the headless backend, started and ready to play.
#include "core/Controller.h"
#include "core/Info.h"
#include "hud/UI.h"
#include "player/Player.h"
#include "scenes/GameScene.h"
#include "scenes/Scenes.h"
#include "support/TestWorld.h"
#include "track/Map.h"
#include "track/Stock.h"

namespace testing_support {

// Builds and starts the game scene on a screen of the given shape and orientation.
inline void StartGameScene(TestWorld& w, int width, int height, int orientation) {
  w.engine.SetScreenSize(width, height);
  w.engine.SetOrientation(orientation);
  scenes::RegisterAll(w.engine);
  w.engine.LoadScene(scenes::kGameScene);
  w.engine.Frame();
}

struct GameWorld : TestWorld {
  explicit GameWorld(float dt = 0.02f, int difficulty = 2, int control = 0, std::uint64_t seed = 7)
      : TestWorld(dt, seed) {
    game::Info::difficulty = static_cast<std::uint8_t>(difficulty);
    game::Info::control = static_cast<std::uint8_t>(control);
    game::Info::scoresBest = {0, 0, 0};
    scenes::RegisterAll(engine);
    engine.LoadScene(scenes::kGameScene);
    engine.Frame();  // builds the scene and runs the run start
  }
  game::Controller& controller() { return *game::Controller::it.Get(); }
  game::Player& player() { return *controller().player.Get(); }
  game::Map& map() { return *controller().map.Get(); }
  game::UI& ui() { return *controller().ui.Get(); }
  platform::Transform& frame() { return *player().transform.Get(); }
  platform::Transform& camera() { return *controller().cameraTransform.Get(); }
  float Roll() { return frame().EulerAngles().z; }
  // Holds a touch at viewport (x, y) for the next `frames` frames.
  void Hold(float x, float y, int frames) {
    platform::Script s;
    std::string error;
    platform::Script::Parse("touch " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(frames),
                            "test", s, error);
    backend.SetScript(s);
  }
};

}  // namespace testing_support
