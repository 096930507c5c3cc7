#pragma once
// The real menu scene on the headless backend, started.
#include "core/Controller.h"
#include "core/Info.h"
#include "core/StoredSettings.h"
#include "hud/Interface.h"
#include "hud/Music.h"
#include "menu/MainMenu.h"
#include "scenes/Scenes.h"
#include "support/TestWorld.h"

#include "platform/Ui.h"

#include <string>

namespace testing_support {

// Clears what a previous test left in the shared state.
inline void ResetSharedState() {
  game::Info::difficulty = 2;
  game::Info::control = 0;
  game::Info::scoresBest = {0, 0, 0};
  game::Info::username.clear();
  game::Info::skin = nullptr;
  game::Interface::Reset();
}

struct MenuWorld : TestWorld {
  // `options`: the stored options string, or nullptr for a first start.
  explicit MenuWorld(const char* options = nullptr, bool start = true) {
    ResetSharedState();
    engine.GetTrace().OpenInMemory();
    if (options) prefs.SetString(game::StoredSettings::kOptions, options);
    scenes::RegisterAll(engine);
    engine.LoadScene(scenes::kMenuScene);
    if (start) engine.Frame();  // builds the scene and runs the menu start
  }
  game::MainMenu& menu() { return *engine.Find("MainMenu")->GetComponent<game::MainMenu>(); }
  platform::GameObject& Object(const std::string& name) {
    platform::GameObject* o = engine.Find(name, true);
    if (!o) throw std::runtime_error("no object named " + name);
    return *o;
  }
  platform::Image& ImageOf(const std::string& name) { return *Object(name).GetComponent<platform::Image>(); }
  const std::string& TextOf(const std::string& name) { return Object(name).GetComponent<platform::Text>()->text; }
  std::string Shown() {
    platform::GameObject* w = menu().WindowOld().Get();
    return w ? w->Name() : "";
  }
  std::string Stack() {
    std::string s;
    for (const auto& w : menu().activity) s += (s.empty() ? "" : ",") + (w.Get() ? w.Get()->Name() : "?");
    return s;
  }
  bool ReturnShown() { return Object("buttonReturn").ActiveSelf(); }
  // What a player does, in the interface step of the next frame: the
  // pointer enters the button, clicks, and leaves. One more frame starts what
  // the click asked for (a scene load, a new object).
  void Press(const std::string& name) {
    auto* events = Object(name).GetComponent<platform::PointerEvents>();
    engine.PostUiAction([events] {
      if (events->onPointerEnter) events->onPointerEnter();
      events->onClick();
      if (events->onPointerExit) events->onPointerExit();
    });
    engine.Frame();
    engine.Frame();
  }
  // The escape key in the next frame.
  void Escape() {
    platform::Script s;
    std::string error;
    platform::Script::Parse("escape\nwait 1\n", "test", s, error);
    backend.SetScript(s);
    engine.Frame();
  }
  std::string Options() { return prefs.GetString(game::StoredSettings::kOptions); }
  int Count(const std::string& needle) { return testing_support::Count(engine.GetTrace().Captured(), needle); }
};

}  // namespace testing_support
