#include "scenes/Scenes.h"

#include "scenes/GameScene.h"

#include "core/Info.h"
#include "platform/Engine.h"

namespace scenes {

void RegisterAll(platform::Engine& engine) { engine.RegisterScene(kGameScene, BuildGameScene); }

bool ApplyRunOptions(platform::Engine&, const RunOptions& options, std::string& error) {
  if (options.difficulty != -1 && (options.difficulty < 0 || options.difficulty > 2)) {
    error = "--difficulty must be 0 (easy), 1 (medium) or 2 (hard)";
    return false;
  }
  if (options.control != -1 && (options.control < 0 || options.control > 1)) {
    error = "--control must be 0 (screen zones) or 1 (swipes)";
    return false;
  }
  if (options.difficulty != -1) game::Info::difficulty = static_cast<std::uint8_t>(options.difficulty);
  if (options.control != -1) game::Info::control = static_cast<std::uint8_t>(options.control);
  return true;
}

}  // namespace scenes
