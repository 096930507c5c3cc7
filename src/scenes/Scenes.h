#pragma once
#include <string>

namespace platform {
class Engine;
}

namespace scenes {

inline constexpr int kMenuScene = 0;
inline constexpr int kGameScene = 1;

// Registers the builders of every scene the game has.
void RegisterAll(platform::Engine& engine);

// Run set-up that the programs take from their command line, applied to the
// shared state before the first scene is built, as the menu would.
struct RunOptions {
  int scene = kMenuScene;  // the scene the run starts in
  // In a run that starts in the game they set the shared state directly; in
  // one that starts in the menu they are stored as the menu's options, as if
  // the player had chosen them there.
  int difficulty = -1;  // -1: leave as it is
  int control = -1;
  bool bot = false;  // the autoplayer steers
  // A player sits at it: frames may be held (a first run waits for the first
  // press, a run back from the background for a tap). Never with the bot.
  bool waitForInput = false;
  std::string tutorialUrl;  // empty: the default of the settings
};

// Checks and applies the options, and loads the stored best scores and name
// into the shared state; false with a message naming the bad value.
bool ApplyRunOptions(platform::Engine& engine, const RunOptions& options, std::string& error);

}  // namespace scenes
