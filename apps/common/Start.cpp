/*
 * Prepares an engine for a run and reports what goes wrong around it. SetUpRun connects the random
 * source, the store and the error handler, then the trace and the record hook, then the scenes,
 * and applies the run options last, returning at the first step that fails. The record hook it
 * leaves behind saves through WriteRecordFile. The callbacks keep a reference to `err`, so that
 * stream must live as long as they can be called.
 */
#include "Start.h"

#include "core/StoredSettings.h"
#include "platform/Engine.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/RunRecord.h"
#include "platform/Settings.h"
#include "scenes/Scenes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>

namespace app {

bool WriteRecordFile(const std::string& path, const platform::RunRecord& record, std::string& error) {
  // Through a new file renamed over the old, so a reader never sees half a record.
  const std::string bytes = platform::EncodeRecord(record);
  // The part file lies beside the target because rename cannot cross file systems.
  const std::string part = path + ".part";
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) return error = part + ": " + std::strerror(errno), false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes may reach the disk only now, so a full disk can show at fclose after fwrite
  // succeeded. The file is closed after a short write too.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    error = part + ": " + std::strerror(errno);
    std::remove(part.c_str());
    return false;
  }
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    // The reason is read before remove, which may change errno.
    error = path + ": " + std::strerror(errno);
    std::remove(part.c_str());
    return false;
  }
  return true;
}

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
  for (const std::string& key : game::StoredSettings::SecretKeys()) prefs.MarkSecret(key);
  for (const std::string& why : prefs.Dropped()) err << program << ": " << prefs.Path() << ": " << why << "; dropped\n";
  prefs.SetWriteFailureReport([&err, program](const std::string& why) {
    err << program << ": cannot save the preferences: " << why << " (this run keeps its values in memory)\n";
  });
  engine.SetPreferences(&prefs);
  engine.onError = [&err, program](const std::string& what) {
    err << program << ": contained failure in " << what << "\n";
  };
  std::string error;
  // A trace that cannot be opened ends the start, while trouble with the store above only prints a
  // line.
  if (!o.trace.empty() && !engine.GetTrace().Open(o.trace, error)) {
    err << program << ": " << error << "\n";
    return 1;
  }
  if (!o.record.empty()) {
    // Each record goes to the same path, so a later one replaces an earlier one. A failed write is
    // reported but does not change the exit status.
    engine.Recorder().onRunEnded = [&err, program, path = o.record](const platform::RunRecord& record) {
      std::string why;
      if (!WriteRecordFile(path, record, why)) err << program << ": cannot write the run's record: " << why << "\n";
    };
  }
  scenes::RegisterAll(engine);
  scene = o.scene == "menu" ? scenes::kMenuScene : scenes::kGameScene;
  if (!engine.HasScene(scene)) {
    err << program << ": the " << o.scene << " scene is not part of this build yet\n";
    return 1;
  }
  // `o` is const, so the run's scene and tutorial address are set in a copy. Taking the scene from
  // here keeps the run options and the scene the caller loads the same.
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
  // An index other than the menu's is reported as the game scene.
  err << program << ": the " << (engine.SceneIndex() == scenes::kMenuScene ? "menu" : "game")
      << " scene could not be built (see above)\n";
  return true;
}

}  // namespace app
