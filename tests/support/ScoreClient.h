#pragma once
// The menu scene on the headless backend with a real score client: settings
// pointing at a service, an HTTP client trusting the test's authority, and a
// trace kept in memory.
#include "core/Info.h"
#include "menu/MainMenu.h"
#include "net/MySQL.h"
#include "platform/HttpClient.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
#include "scenes/Scenes.h"
#include "support/TestWorld.h"
#include "support/TlsServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace testing_support {

// Built before the engine and gone after it, as in the programs: a task
// ended with its scene still releases its transfer.
struct NetServices {
  platform::Settings settings;
  std::unique_ptr<platform::HttpClient> http;
};

struct ScoreClientWorld : NetServices, TestWorld {
  // url empty: no score service set.
  ScoreClientWorld(const std::string& url, const std::string& caFile, const std::string& secret = "Tub3Secret42",
                   const std::string& network = "auto", const std::string& timeout = "3") {
    game::Info::username.clear();
    game::Info::difficulty = 0;
    game::Info::scoresBest = {0, 0, 0};
    prefs.SetString("Options", "10110");  // not a first start: no option windows open by themselves
    EXPECT_EQ(settings.Set("scoreUrl", url), "");
    EXPECT_EQ(settings.Set("scoreSecret", secret), "");
    EXPECT_EQ(settings.Set("caFile", caFile), "");
    EXPECT_EQ(settings.Set("network", network), "");
    EXPECT_EQ(settings.Set("httpTimeout", timeout), "");
    http = std::make_unique<platform::HttpClient>(settings.HttpOptions());
    engine.SetSettings(&settings);
    engine.SetHttp(http.get());
    engine.GetTrace().OpenInMemory();
    scenes::RegisterAll(engine);
    engine.LoadScene(scenes::kMenuScene);
    engine.Frame();
  }

  game::MainMenu& menu() {
    for (platform::GameObject* root : engine.Roots()) {
      std::vector<game::MainMenu*> found;
      root->GetComponentsInChildren(found, false);
      if (!found.empty()) return *found[0];
    }
    throw std::runtime_error("no MainMenu in the scene");
  }
  template <class T>
  T& Named(const std::string& name) {
    platform::GameObject* o = engine.Find(name, true);
    if (o == nullptr || o->GetComponent<T>() == nullptr) throw std::runtime_error("no " + name + " in the scene");
    return *o->GetComponent<T>();
  }
  std::string Shown(const std::string& label) { return Named<platform::Text>(label).text; }
  bool Active(const std::string& name) {
    platform::GameObject* o = engine.Find(name, true);
    return o != nullptr && o->ActiveInHierarchy();
  }
  // Frames until the request in flight has been answered, at most `seconds` of real time.
  bool UntilAnswered(double seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (menu().ReturnBlocked()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine.Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    engine.Frame();
    return true;
  }
  void Click(const std::string& name) {
    platform::PointerEvents& p = Named<platform::PointerEvents>(name);
    ASSERT_TRUE(Active(name)) << name << " is not shown";
    p.onClick();
  }
  void Type(const std::string& field, const std::string& text) {
    platform::InputField& f = Named<platform::InputField>(field);
    f.SetTextFromInput(text);
    f.EndEdit();
  }
  std::string Trace() const { return const_cast<ScoreClientWorld*>(this)->engine.GetTrace().Captured(); }
};

}  // namespace testing_support
