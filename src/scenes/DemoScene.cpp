/*
 * Builds a helix of a hundred spinning objects in front of one camera; each then moves itself
 * every frame, looping through a fixed depth range.
 */
#include "scenes/DemoScene.h"

#include "platform/Engine.h"
#include "platform/Render.h"

#include <cmath>

namespace scenes {

namespace {
class Spinner : public platform::ComponentOf<Spinner> {
 public:
  float speed = 90;  // degrees per second
  void Update() override {
    auto& engine = gameObject().engine();
    const float dt = engine.GetTime().deltaTime;
    transform().Rotate(platform::kUp, speed * dt, platform::Transform::Space::Self);
    // World space keeps the drift straight; in Self space the turning would bend it.
    transform().Translate({0, 0, -0.5f * dt}, platform::Transform::Space::World);
    // Adding 10 rather than resetting keeps the overshoot, so spacing survives: -5.01 becomes
    // 4.99.
    if (transform().Position().z < -5) transform().Translate({0, 0, 10}, platform::Transform::Space::World);
  }
};
}  // namespace

void BuildDemoScene(platform::Engine& engine) {
  auto& cam = engine.CreateObject("Main Camera");
  auto& camera = cam.AddComponent<platform::Camera>();
  camera.isMain = true;
  cam.transform().localPosition = {0, 0, -8};
  for (int i = 0; i < 100; ++i) {
    auto& o = engine.CreateObject("Spinner" + std::to_string(i));
    // Depths run from -5 to 4.9, filling the 10-unit loop evenly.
    o.transform().localPosition = {std::sin(i * 0.7f) * 3, std::cos(i * 0.7f) * 3, -5.0f + 0.1f * i};
    o.AddComponent<Spinner>().speed = 30.0f + static_cast<float>(i);
  }
}

}  // namespace scenes
