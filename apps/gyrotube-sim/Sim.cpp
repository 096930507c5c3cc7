#include "Sim.h"

#include "Start.h"

#include "bot/BotBackend.h"

#include "platform/Engine.h"
#include "platform/HttpClient.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/Settings.h"
#include "platform/headless/HeadlessBackend.h"

#include <chrono>
#include <ostream>

namespace sim {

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
         "  --wait-for-input    wait for the player as the window does: a first run (no\n"
         "                      \"HintShown\" stored) waits under the hint for the first\n"
         "                      press, a run back from the script's 'hide' for a tap\n"
         "  --fps               print the frames per second of the loop at the end\n"
         "  --help              show this text\n"
         "\n"
         "Exit status: 0 when the run ends, 1 when a script check fails or the run cannot\n"
         "start, 2 for a bad command line.\n";
}

bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error) {
  app::OptionParser parser;
  app::AddGameOptions(parser, out);
  return parser.Parse(args, error);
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
  // The installation's settings: the score service and the tutorial video's
  // address. Made before the engine, so that they outlive every task of its scenes.
  platform::Settings settings;
  for (const std::string& problem : settings.LoadFileAndEnvironment()) err << "gyrotube-sim: " << problem << "\n";
  platform::HttpClient http(settings.HttpOptions());
  platform::Engine engine(o.run.bot ? static_cast<platform::Backend&>(botBackend) : backend);
  engine.SetSettings(&settings);
  engine.SetHttp(&http);
  platform::Random random(o.seed);
  platform::Preferences prefs = o.prefs.empty() ? platform::Preferences::InMemory() : platform::Preferences(o.prefs);
  int scene = 0;
  if (const int status = app::SetUpRun(engine, o, settings, random, prefs, "gyrotube-sim", err, scene)) return status;
  backend.SetScript(std::move(script));
  engine.LoadScene(scene);

  const long long frames = o.frames > 0 ? o.frames : (o.script.empty() ? kDefaultFrames : -1);
  const auto t0 = std::chrono::steady_clock::now();
  long long ran = 0;
  while ((frames < 0 ? !backend.ScriptDone() : ran < frames) && !engine.QuitRequested() && !backend.Failed()) {
    engine.Frame();
    ++ran;
    if (app::SceneBuildFailed(engine, "gyrotube-sim", err)) return 1;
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
