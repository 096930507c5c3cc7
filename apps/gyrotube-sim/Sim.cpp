/*
 * Plays the game without a window, either as a new run or as a replay of a recorded one. Run
 * passes control to Replay when a record is named; otherwise it builds the backend, settings,
 * engine and store, lets app::SetUpRun connect them, and steps frames until a limit, the script's
 * end, a quit or a failure. Replay checks that the record fits this game, feeds its frame times
 * through ReplayBackend, and compares the outcome with the one claimed. In both, the setup must
 * succeed before LoadScene, and the return value becomes the exit status.
 */
#include "Sim.h"

#include "Start.h"

#include "bot/BotBackend.h"
#include "core/Version.h"
#include "scenes/TrackCatalogue.h"

#include "platform/Engine.h"
#include "platform/Files.h"
#include "platform/HttpClient.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/RunRecord.h"
#include "platform/Settings.h"
#include "platform/headless/HeadlessBackend.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <ostream>
#include <sstream>

namespace sim {

// Ranges and defaults are written out by hand, so a change to the bounds in AddGameOptions or to
// kDefaultFrames has to be repeated in this text.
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
         "  --effects on|off    the game's flashes, speed lines and shake (default on); drawn\n"
         "                      only, the run and its trace are the same either way\n"
         "  --wait-for-input    wait for the player as the window does: a first run (no\n"
         "                      \"HintShown\" stored) waits under the hint for the first\n"
         "                      press, a run back from the script's 'hide' for a tap\n"
         "  --record FILE       write each run's record to FILE when the run ends (the last run's stays)\n"
         "  --replay FILE       play the run recorded in FILE and print 'score S death-frame F difficulty D' (with\n"
         "                      --trace, the replay's trace); the other run options are taken from it\n"
         "  --fps               print the frames per second of the loop at the end\n"
         "  --help              show this text\n"
         "\n"
         "Exit status: 0 when the run ends, 1 when a script check fails or the run cannot\n"
         "start, 2 for a bad command line. With --replay: 0 when the replay reaches the score\n"
         "and death frame the record claims, 3 when the record is refused unplayed (unreadable,\n"
         "another game version or catalogue), 4 when the replay reaches another outcome.\n";
}

bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error) {
  app::OptionParser parser;
  app::AddGameOptions(parser, out);
  // An empty name is refused because Run reads an empty `replay` as an ordinary run.
  parser.Value("--replay", [&out](const std::string& v, std::string& e) {
    out.replay = v;
    return v.empty() ? (e = "--replay expects a file name", false) : true;
  });
  return parser.Parse(args, error);
}

namespace {

// Hands the engine the recorded frames' delta times; the recorder puts the
// recorded input in place after the interface step. No window, no keys of its
// own, and a screen that keeps the shape the record gives it.
class ReplayBackend : public platform::Backend {
 public:
  // The keyboard flag comes from the record, so code that asks the backend does not get this
  // machine's answer.
  explicit ReplayBackend(bool keyboard) : keyboard_(keyboard) {}
  float BeginFrame(platform::Engine& engine, platform::Input& input) override {
    // Cleared every frame, so that no touch or pointer is left over when the interface step runs.
    input.touchCount = 0;
    input.pointerPresent = false;
    return engine.Recorder().NextDeltaTime();
  }
  void ApplyOrientation(platform::Engine&, int) override {}
  bool HasKeyboard() const override { return keyboard_; }

 private:
  bool keyboard_;
};

// Gives each refusal the same wording and status, so Replay can return the result directly. It is
// for faults of the record; a catalogue of this game that fails to load returns 1 instead.
int Refuse(std::ostream& err, const std::string& file, const std::string& why) {
  err << "gyrotube-sim: " << file << ": refused: " << why << "\n";
  return 3;
}

// Every refusal comes before an engine is made, so a refused record plays no frame.
int Replay(const Options& o, std::ostream& out, std::ostream& err) {
  std::string bytes;
  if (!platform::ReadWholeFile(o.replay, bytes)) return Refuse(err, o.replay, "cannot be read");
  platform::RunRecord record;
  std::string error;
  if (!platform::DecodeRecord(bytes, record, error)) return Refuse(err, o.replay, error);
  // A replay runs the present game code on recorded input, so another version could reach another
  // outcome from the same record.
  if (record.gameVersion != game::kGameVersion)
    return Refuse(err, o.replay,
                  "it was played on game version " + record.gameVersion + ", this is " + game::kGameVersion);
  scenes::Catalogue catalogue;
  if (!scenes::LoadCatalogue(scenes::CataloguePath(), catalogue, error)) {
    err << "gyrotube-sim: " << error << "\n";
    return 1;
  }
  if (record.catalogueDigest != catalogue.digest)
    return Refuse(
        err, o.replay,
        "it was played on another catalogue (" + record.catalogueDigest + ", this game's is " + catalogue.digest + ")");
  // A negative death frame means no death, which leaves no end to compare with. The loop below
  // reads the same sign as "not dead yet".
  if (record.deathFrame < 0) return Refuse(err, o.replay, "the run it holds did not end");

  ReplayBackend backend(record.keyboard);
  platform::Settings settings;  // defaults only: a replay reaches no service
  platform::Engine engine(backend);
  engine.SetSettings(&settings);
  platform::Random random(0);  // the run start puts the recorded state in
  platform::Preferences prefs = platform::Preferences::InMemory();
  // The record's values go over a copy of the options, so the command line's scene, difficulty and
  // control have no effect. The autoplayer is turned off because the input comes from the record.
  Options run = o;
  run.scene = "game";
  run.run.scene = scenes::kGameScene;
  run.run.difficulty = record.difficulty;
  run.run.control = record.control;
  run.run.bot = false;
  // With no path here, SetUpRun installs no record hook and the replay writes no record file.
  run.record.clear();
  int scene = 0;
  if (const int status = app::SetUpRun(engine, run, settings, random, prefs, "gyrotube-sim", err, scene)) return status;
  // The recorded screen has to be in place before LoadScene, so that the scene begins with the
  // shape it was played on.
  engine.SetOrientation(record.orientation);
  engine.SetScreenSize(record.screenWidth, record.screenHeight);
  const std::size_t frames = record.frames.size();
  platform::RunRecorder& recorder = engine.Recorder();
  // Comes before LoadScene so that the recorder is already replaying when the scene starts its
  // run.
  recorder.StartReplay(record);
  engine.LoadScene(scene);
  // Ends at the first death or when the recorded frames run out: a record of 500 frames gives at
  // most 500 calls of Frame.
  for (std::size_t i = 0; i < frames && recorder.Reached().deathFrame < 0; ++i) {
    engine.Frame();
    if (app::SceneBuildFailed(engine, "gyrotube-sim", err)) return 1;
  }
  engine.GetTrace().Close();
  const platform::RunRecord& reached = recorder.Reached();
  // Running out of frames without a death is a different outcome, not a refusal, so it returns 4
  // and still prints the score.
  if (reached.deathFrame < 0) {
    out << "score " << reached.score << " death-frame none\n";
    err << "gyrotube-sim: the replay does not die within the record's " << frames << " frames; it claims score "
        << record.score << " at frame " << record.deathFrame << "\n";
    return 4;
  }
  // Printed before the comparison, so the outcome reached is shown even when the status is 4.
  out << "score " << reached.score << " death-frame " << reached.deathFrame << " difficulty " << record.difficulty
      << "\n";
  // Both values must agree: score 120 at frame 900 against a claim of 120 at frame 901 returns 4.
  if (reached.score != record.score || reached.deathFrame != record.deathFrame) {
    err << "gyrotube-sim: the replay reaches score " << reached.score << " at frame " << reached.deathFrame
        << "; the record claims score " << record.score << " at frame " << record.deathFrame << "\n";
    return 4;
  }
  return 0;
}

}  // namespace

int Run(const Options& o, std::ostream& err) {
  // In a replay the script, frame count, seed and preferences file of the command line are not
  // used.
  if (!o.replay.empty()) return Replay(o, std::cout, err);
  platform::Script script;
  std::string error;
  // A script that cannot be loaded ends the run before settings are read or an engine is made.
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
  // Problems with the settings are printed and do not stop the run.
  for (const std::string& problem : settings.LoadFileAndEnvironment()) err << "gyrotube-sim: " << problem << "\n";
  platform::HttpClient http(settings.HttpOptions());
  // The two backends are different classes, so the cast gives the conditional one type. The script
  // goes to `backend` in either case, since botBackend wraps it.
  platform::Engine engine(o.run.bot ? static_cast<platform::Backend&>(botBackend) : backend);
  engine.SetSettings(&settings);
  engine.SetHttp(&http);
  platform::Random random(o.seed);
  platform::Preferences prefs = o.prefs.empty() ? platform::Preferences::InMemory() : platform::Preferences(o.prefs);
  int scene = 0;
  if (const int status = app::SetUpRun(engine, o, settings, random, prefs, "gyrotube-sim", err, scene)) return status;
  backend.SetScript(std::move(script));
  engine.LoadScene(scene);

  // --frames 200 gives 200 even with a script; neither option gives 3000; a script alone gives -1,
  // which leaves the end to ScriptDone.
  const long long frames = o.frames > 0 ? o.frames : (o.script.empty() ? kDefaultFrames : -1);
  const auto t0 = std::chrono::steady_clock::now();
  long long ran = 0;
  while ((frames < 0 ? !backend.ScriptDone() : ran < frames) && !engine.QuitRequested() && !backend.Failed()) {
    engine.Frame();
    ++ran;
    // The scene is built inside a frame, so this can only be asked after one.
    if (app::SceneBuildFailed(engine, "gyrotube-sim", err)) return 1;
  }
  // One more frame lets the last scripted checks run.
  if (frames < 0 && !backend.Failed()) {
    // This also runs when a quit request ended a run without a frame limit.
    engine.Frame();
    ++ran;
  }
  // The time leaves out the setup and the LoadScene call, because t0 is taken after them. The rate
  // below is printed as 0 if no time was measured.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  engine.GetTrace().Close();
  if (o.fps)
    err << "gyrotube-sim: " << ran << " frames in " << seconds << " s, " << (seconds > 0 ? ran / seconds : 0)
        << " frames per second\n";
  // Tested after the extra frame, so a check that fails there still gives status 1.
  if (backend.Failed()) {
    err << "gyrotube-sim: " << backend.Failure() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace sim
