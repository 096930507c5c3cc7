#include "scenes/Scenes.h"

#include "scenes/GameScene.h"
#include "scenes/MenuScene.h"

#include "core/Info.h"
#include "core/StoredSettings.h"
#include "net/RecordOutbox.h"
#include "platform/Engine.h"
#include "platform/Preferences.h"

namespace scenes {

namespace {
// The sender of run records outlives every scene: one per process, made by
// whichever scene comes first.
void KeepRecordOutbox(platform::Engine& engine) {
  if (engine.Find("RecordOutbox")) return;
  platform::GameObject& o = engine.CreateObject("RecordOutbox");
  o.AddComponent<game::RecordOutbox>();
  engine.KeepOnLoad(o);
}
}  // namespace

void RegisterAll(platform::Engine& engine) {
  engine.RegisterScene(kMenuScene, [](platform::Engine& e) {
    KeepRecordOutbox(e);
    BuildMenuScene(e);
  });
  engine.RegisterScene(kGameScene, [](platform::Engine& e) {
    KeepRecordOutbox(e);
    BuildGameScene(e);
  });
}

bool ApplyRunOptions(platform::Engine& engine, const RunOptions& options, std::string& error) {
  if (options.difficulty != -1 && (options.difficulty < 0 || options.difficulty > 2)) {
    error = "--difficulty must be 0 (easy), 1 (medium) or 2 (hard)";
    return false;
  }
  if (options.control != -1 && (options.control < 0 || options.control > 1)) {
    error = "--control must be 0 (screen zones) or 1 (swipes)";
    return false;
  }
  if (!options.tutorialUrl.empty()) SetTutorialUrl(options.tutorialUrl);
  engine.SetHoldsAllowed(options.waitForInput && !options.bot);
  // The stored best scores and name are known before any scene: a run
  // started straight in the game must not write its score over a higher
  // stored best.
  game::StoredSettings::LoadAccountAndScores(engine.Prefs());
  if (options.scene == kMenuScene) {
    platform::Preferences& prefs = engine.Prefs();
    if ((options.difficulty != -1 || options.control != -1) && !prefs.HasKey(game::StoredSettings::kOptions))
      prefs.SetString(game::StoredSettings::kOptions, game::StoredSettings::kDefaultOptions);
    // An options string too short to hold the digit keeps its text; the
    // value then goes to the shared state, where the menu start leaves it
    // when it cannot read that digit.
    auto store = [&prefs](std::uint8_t id, int value, std::uint8_t& info) {
      if (value == -1) return;
      try {
        game::StoredSettings::OptionChangeValue(prefs, id, value);
      } catch (const std::exception&) {
        info = static_cast<std::uint8_t>(value);
      }
    };
    store(1, options.difficulty, game::Info::difficulty);
    store(2, options.control, game::Info::control);
    return true;
  }
  if (options.difficulty != -1) game::Info::difficulty = static_cast<std::uint8_t>(options.difficulty);
  if (options.control != -1) game::Info::control = static_cast<std::uint8_t>(options.control);
  return true;
}

}  // namespace scenes
