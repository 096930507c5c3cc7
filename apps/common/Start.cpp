#include "Start.h"

#include "core/StoredSettings.h"
#include "platform/Engine.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/Settings.h"
#include "scenes/Scenes.h"

#include <ostream>

namespace app {

int SetUpRun(platform::Engine& engine, const GameOptions& o, const platform::Settings& settings,
             platform::Random& random, platform::Preferences& prefs, const std::string& program, std::ostream& err,
             int& scene) {
  engine.SetRandom(&random);
  if (prefs.Load() == platform::Preferences::LoadResult::Unreadable)
    err << program << ": " << prefs.LastError() << " (going on with a store in memory)\n";
  if (prefs.Load() == platform::Preferences::LoadResult::Restored ||
      prefs.Load() == platform::Preferences::LoadResult::Reset)
    err << program << ": " << prefs.LastError() << "\n";
  prefs.DropMistyped(game::StoredSettings::KeyKinds());
  for (const std::string& why : prefs.Dropped()) err << program << ": " << prefs.Path() << ": " << why << "; dropped\n";
  prefs.SetWriteFailureReport([&err, program](const std::string& why) {
    err << program << ": cannot save the preferences: " << why << " (this run keeps its values in memory)\n";
  });
  engine.SetPreferences(&prefs);
  engine.onError = [&err, program](const std::string& what) {
    err << program << ": contained failure in " << what << "\n";
  };
  std::string error;
  if (!o.trace.empty() && !engine.GetTrace().Open(o.trace, error)) {
    err << program << ": " << error << "\n";
    return 1;
  }
  scenes::RegisterAll(engine);
  scene = o.scene == "menu" ? scenes::kMenuScene : scenes::kGameScene;
  if (!engine.HasScene(scene)) {
    err << program << ": the " << o.scene << " scene is not part of this build yet\n";
    return 1;
  }
  scenes::RunOptions run = o.run;
  run.scene = scene;
  run.tutorialUrl = settings.TutorialUrl();
  if (!scenes::ApplyRunOptions(engine, run, error)) {
    err << program << ": " << error << "\n";
    return 2;
  }
  return 0;
}

bool SceneBuildFailed(const platform::Engine& engine, const std::string& program, std::ostream& err) {
  if (!engine.SceneBuildFailed()) return false;
  err << program << ": the " << (engine.SceneIndex() == scenes::kMenuScene ? "menu" : "game")
      << " scene could not be built (see above)\n";
  return true;
}

}  // namespace app
