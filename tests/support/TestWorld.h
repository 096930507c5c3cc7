#pragma once
// A headless engine with its services, for tests that drive whole frames.
#include "platform/Engine.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/headless/HeadlessBackend.h"

#include <unistd.h>
#include <atomic>
#include <filesystem>
#include <string>

namespace testing_support {

// How often `needle` occurs in `haystack` (events in a captured trace).
inline int Count(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (std::size_t p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1)) ++n;
  return n;
}

inline std::string TempPath(const std::string& stem) {
  static std::atomic<int> n{0};
  const auto dir = std::filesystem::temp_directory_path() /
                   ("gyrotube-test-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
  // A folder left by an earlier process that had the same id is stale: a
  // store found there would make a first start look like a second.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return (dir / stem).string();
}

struct TestWorld {
  platform::HeadlessBackend backend;
  platform::Engine engine;
  platform::Random random;
  platform::Preferences prefs;

  explicit TestWorld(float dt = 0.02f, std::uint64_t seed = 7)
      : backend(dt), engine(backend), random(seed), prefs(TempPath("preferences.json")) {
    engine.SetRandom(&random);
    engine.SetPreferences(&prefs);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Frame();
  }
};

}  // namespace testing_support
