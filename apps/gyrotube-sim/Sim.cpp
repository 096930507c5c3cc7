#include "Sim.h"

#include "bot/BotBackend.h"

#include "platform/Engine.h"
#include "platform/HttpClient.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/Settings.h"
#include "platform/headless/HeadlessBackend.h"
#include "scenes/Scenes.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ostream>

namespace sim {

namespace {

bool ParseInt(const std::string& s, long long lo, long long hi, long long& out) {
  if (s.empty() || s.size() > 19) return false;
  std::size_t i = s[0] == '-' ? 1 : 0;
  if (i == s.size() || s.find_first_not_of("0123456789", i) != std::string::npos) return false;
  errno = 0;
  const long long v = std::strtoll(s.c_str(), nullptr, 10);
  if (errno || v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

std::string Usage() {
  return "Usage: gyrotube-sim [options]\n"
         "Runs the game without a window or sound, with a fixed time step, so that a run\n"
         "can be scripted, traced and replayed exactly.\n"
         "\n"
         "  --scene menu|game   the scene to start in (default menu)\n"
         "  --frames N          frames to run (default: until the script ends, else 3000)\n"
         "  --dt S              seconds per frame, 0 < S <= 0.25 (default 0.02)\n"
         "  --seed N            seed of the random source, 0 to 2^63-1 (default 1)\n"
         "  --prefs FILE        preferences file to use (default: a fresh store in memory)\n"
         "  --script FILE       scripted input and checks, one command per line (see README)\n"
         "  --trace FILE        write the trace as JSON lines to FILE ('-' for standard output)\n"
         "  --difficulty D      difficulty: 0 easy, 1 medium, 2 hard (from the menu: stored\n"
         "                      as the menu's option)\n"
         "  --control C         control scheme: 0 screen zones, 1 swipes (the same)\n"
         "  --bot               let the autoplayer steer; it presses Play in the menu\n"
         "  --fps               print the frames per second of the loop at the end\n"
         "  --help              show this text\n"
         "\n"
         "Exit status: 0 when the run ends, 1 when a script check fails or the run cannot\n"
         "start, 2 for a bad command line.\n";
}

bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      v = args[++i];
      return true;
    };
    std::string v;
    long long n = 0;
    if (a == "--help" || a == "-h") {
      out.help = true;
    } else if (a == "--frames") {
      if (!value(v)) return false;
      if (!ParseInt(v, 1, 1000000000000LL, n))
        return error = "--frames expects a whole number of 1 or more, got '" + v + "'", false;
      out.frames = n;
    } else if (a == "--dt") {
      if (!value(v)) return false;
      char* end = nullptr;
      const float dt = std::strtof(v.c_str(), &end);
      if (v.empty() || *end != '\0' || !std::isfinite(dt) || dt <= 0 || dt > 0.25f)
        return error = "--dt expects seconds per frame above 0 and at most 0.25, got '" + v + "'", false;
      out.dt = dt;
    } else if (a == "--seed") {
      if (!value(v)) return false;
      if (!ParseInt(v, 0, 9223372036854775807LL, n))
        return error = "--seed expects a whole number from 0 up, got '" + v + "'", false;
      out.seed = static_cast<unsigned long long>(n);
    } else if (a == "--prefs") {
      if (!value(out.prefs)) return false;
      if (out.prefs.empty()) return error = "--prefs expects a file name", false;
    } else if (a == "--scene") {
      if (!value(v)) return false;
      if (v != "menu" && v != "game") return error = "--scene expects 'menu' or 'game', got '" + v + "'", false;
      out.scene = v;
      out.run.scene = v == "menu" ? scenes::kMenuScene : scenes::kGameScene;
    } else if (a == "--script") {
      if (!value(out.script)) return false;
    } else if (a == "--trace") {
      if (!value(out.trace)) return false;
      if (out.trace.empty()) return error = "--trace expects a file name or '-'", false;
    } else if (a == "--difficulty") {
      if (!value(v)) return false;
      if (!ParseInt(v, 0, 2, n))
        return error = "--difficulty expects 0 (easy), 1 (medium) or 2 (hard), got '" + v + "'", false;
      out.run.difficulty = static_cast<int>(n);
    } else if (a == "--control") {
      if (!value(v)) return false;
      if (!ParseInt(v, 0, 1, n))
        return error = "--control expects 0 (screen zones) or 1 (swipes), got '" + v + "'", false;
      out.run.control = static_cast<int>(n);
    } else if (a == "--bot") {
      out.run.bot = true;
    } else if (a == "--fps") {
      out.fps = true;
    } else {
      error = "unknown option '" + a + "' (see --help)";
      return false;
    }
  }
  return true;
}

int Run(const Options& o, std::ostream& err) {
  platform::Script script;
  std::string error;
  if (!o.script.empty() && !platform::Script::Load(o.script, script, error)) {
    err << "gyrotube-sim: " << error << "\n";
    return 1;
  }
  platform::HeadlessBackend backend(o.dt);
  // With --bot the autoplayer adds its touches to the input of every frame.
  bot::BotBackend botBackend(backend);
  // The installation's settings: the score service and the tutorial video's address.
  // Made before the engine, so that they outlive every task of its scenes.
  platform::Settings settings;
  for (const std::string& problem : settings.LoadFileAndEnvironment()) err << "gyrotube-sim: " << problem << "\n";
  platform::HttpClient http(settings.HttpOptions());
  platform::Engine engine(o.run.bot ? static_cast<platform::Backend&>(botBackend) : backend);
  engine.SetSettings(&settings);
  engine.SetHttp(&http);
  platform::Random random(o.seed);
  engine.SetRandom(&random);
  platform::Preferences prefs = o.prefs.empty() ? platform::Preferences::InMemory() : platform::Preferences(o.prefs);
  if (!o.prefs.empty() && prefs.Load() == platform::Preferences::LoadResult::Unreadable)
    err << "gyrotube-sim: " << prefs.LastError() << " (going on with a store in memory)\n";
  if (!o.prefs.empty() && prefs.Load() == platform::Preferences::LoadResult::Recovered)
    err << "gyrotube-sim: " << o.prefs << " could not be read; it was kept as " << prefs.CorruptCopyPath() << "\n";
  engine.SetPreferences(&prefs);
  engine.onError = [&err](const std::string& what) { err << "gyrotube-sim: contained failure in " << what << "\n"; };
  if (!o.trace.empty()) {
    if (!engine.GetTrace().Open(o.trace, error)) {
      err << "gyrotube-sim: " << error << "\n";
      return 1;
    }
  }
  scenes::RegisterAll(engine);
  const int scene = o.scene == "menu" ? scenes::kMenuScene : scenes::kGameScene;
  if (!engine.HasScene(scene)) {
    err << "gyrotube-sim: the " << o.scene << " scene is not part of this build yet\n";
    return 1;
  }
  scenes::RunOptions run = o.run;
  run.tutorialUrl = settings.TutorialUrl();
  if (!scenes::ApplyRunOptions(engine, run, error)) {
    err << "gyrotube-sim: " << error << "\n";
    return 2;
  }
  backend.SetScript(std::move(script));
  engine.LoadScene(scene);

  const long long frames = o.frames > 0 ? o.frames : (o.script.empty() ? kDefaultFrames : -1);
  const auto t0 = std::chrono::steady_clock::now();
  long long ran = 0;
  while ((frames < 0 ? !backend.ScriptDone() : ran < frames) && !engine.QuitRequested() && !backend.Failed()) {
    engine.Frame();
    ++ran;
    if (engine.SceneBuildFailed()) {
      err << "gyrotube-sim: the " << (engine.SceneIndex() == scenes::kMenuScene ? "menu" : "game")
          << " scene could not be built (see above)\n";
      return 1;
    }
  }
  // One more frame lets the last scripted checks run.
  if (frames < 0 && !backend.Failed()) {
    engine.Frame();
    ++ran;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  engine.GetTrace().Close();
  if (o.fps)
    err << "gyrotube-sim: " << ran << " frames in " << seconds << " s, " << (seconds > 0 ? ran / seconds : 0)
        << " frames per second\n";
  if (backend.Failed()) {
    err << "gyrotube-sim: " << backend.Failure() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace sim
