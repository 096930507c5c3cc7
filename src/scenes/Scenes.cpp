#include "scenes/Scenes.h"

#include "scenes/DemoScene.h"

#include "platform/Engine.h"

namespace scenes {

void RegisterAll(platform::Engine& engine) { engine.RegisterScene(kGameScene, BuildDemoScene); }

bool ApplyRunOptions(platform::Engine&, const RunOptions& options, std::string& error) {
  if (options.difficulty != -1 && (options.difficulty < 0 || options.difficulty > 2)) {
    error = "--difficulty must be 0 (easy), 1 (medium) or 2 (hard)";
    return false;
  }
  if (options.control != -1 && (options.control < 0 || options.control > 1)) {
    error = "--control must be 0 (screen zones) or 1 (swipes)";
    return false;
  }
  return true;
}

}  // namespace scenes
