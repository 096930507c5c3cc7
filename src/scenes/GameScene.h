#pragma once
namespace platform {
class Engine;
}

namespace scenes {

// Render layer of the ball while it is alive: drawn by a camera of its own
// over the tube. The death sequence moves it to layer 0, behind the floor.
inline constexpr int kBallLayer = 8;

// The game scene (scene 1): start-up, controller, player, cameras, tube, catalogue and HUD.
void BuildGameScene(platform::Engine& engine);

}  // namespace scenes
