#pragma once
// A game scene run headless for the tube's tests: the real scene, a seeded
// random source, a store in memory and the trace collected in memory.
#include "core/Controller.h"
#include "core/Info.h"
#include "player/Player.h"
#include "scenes/GameScene.h"
#include "scenes/Scenes.h"
#include "track/Map.h"
#include "track/Stock.h"

#include "platform/Engine.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/headless/HeadlessBackend.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tubetest {

using Json = nlohmann::json;

struct TubeRun {
  // `tweak` runs right after the scene is built, before the run starts.
  explicit TubeRun(int difficulty, std::uint64_t seed = 7, std::function<void(platform::Engine&)> tweak = {})
      : random(seed) {
    engine.SetRandom(&random);
    engine.SetPreferences(&prefs);
    engine.GetTrace().OpenInMemory();
    game::Info::difficulty = static_cast<std::uint8_t>(difficulty);
    game::Info::control = 0;
    engine.RegisterScene(scenes::kGameScene, [tweak](platform::Engine& e) {
      scenes::BuildGameScene(e);
      if (tweak) tweak(e);
    });
    engine.LoadScene(scenes::kGameScene);
    engine.Frame();
  }

  template <class T>
  T& Get(const char* object) {
    platform::GameObject* o = engine.Find(object, true);
    if (!o || !o->GetComponent<T>()) throw std::logic_error(std::string("no ") + object);
    return *o->GetComponent<T>();
  }
  game::Map& map() { return Get<game::Map>("Map"); }
  game::Controller& controller() { return Get<game::Controller>("Controller"); }
  game::Stock& stock() { return Get<game::Stock>("Stock"); }
  game::Player& player() { return Get<game::Player>("Player"); }
  platform::Transform& tube() { return engine.Find("Tube")->transform(); }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Frame();
  }
  // Runs until the trace holds `count` events named `ev` (or `limit` frames pass).
  bool RunUntil(const std::string& ev, std::size_t count, int limit = 100000) {
    for (int i = 0; i < limit; ++i) {
      if (Count(ev) >= count) return true;
      engine.Frame();
    }
    return false;
  }

  // Every traced event named `ev` (all of them for ""), in order. Lines are
  // parsed once, as they arrive.
  std::vector<Json> Events(const std::string& ev) {
    const std::string& text = engine.GetTrace().Captured();
    while (parsed_ < text.size()) {
      const std::size_t end = text.find('\n', parsed_);
      if (end == std::string::npos) break;
      events_.push_back(Json::parse(text.substr(parsed_, end - parsed_)));
      ++counts_[events_.back()["ev"].get<std::string>()];
      parsed_ = end + 1;
    }
    std::vector<Json> out;
    for (const Json& j : events_)
      if (ev.empty() || j["ev"] == ev) out.push_back(j);
    return out;
  }
  std::size_t Count(const std::string& ev) {
    Events("-");
    auto it = counts_.find(ev);
    return it == counts_.end() ? 0 : it->second;
  }

  platform::HeadlessBackend backend{0.02f};
  platform::Engine engine{backend};
  platform::Random random;
  platform::Preferences prefs = platform::Preferences::InMemory();  // never the player's store

 private:
  std::size_t parsed_ = 0;
  std::vector<Json> events_;
  std::map<std::string, std::size_t> counts_;
};

// Every candidate field solid: the ball never falls, so a run goes on as long
// as a test likes, while the phases, specials and draws keep their rhythm.
inline void SolidFields(platform::Engine& e) {
  auto* stock = e.Find("Stock")->GetComponent<game::Stock>();
  for (auto& mask : stock->fieldsInfo) mask = 15;
}

}  // namespace tubetest
