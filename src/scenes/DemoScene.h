#pragma once
namespace platform {
class Engine;
}

namespace scenes {

// A stand-in scene: a hundred objects that turn and drift, for the runner's
// demo and the engine benchmark.
void BuildDemoScene(platform::Engine& engine);

}  // namespace scenes
