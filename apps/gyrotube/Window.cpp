#include "Window.h"

#include "Start.h"
#include "WindowStats.h"

#include "bot/BotBackend.h"
#include "platform/Engine.h"
#include "platform/HttpClient.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
#include "platform/gles/Png.h"
#include "platform/gles/UiBuilder.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/sdl/SdlBackend.h"
#include "scenes/Art.h"

#include <cstdlib>
#include <fstream>
#include <ostream>

namespace window {

namespace {

bool ParseSize(const std::string& v, int& w, int& h) {
  const auto x = v.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= v.size()) return false;
  const std::string a = v.substr(0, x), b = v.substr(x + 1);
  if (a.find_first_not_of("0123456789") != std::string::npos ||
      b.find_first_not_of("0123456789") != std::string::npos || a.size() > 5 || b.size() > 5)
    return false;
  w = std::atoi(a.c_str());
  h = std::atoi(b.c_str());
  return w >= 64 && h >= 64 && w <= 16384 && h <= 16384;
}

// One line per active interface element: name, kind (text, control: a
// clickable or focusable image, image), its rectangle in image
// pixels (x right, y down from the top left), its alpha (a text's own colour
// alpha included, so a faded message reads 0) and its text, whose
// line breaks are written as \n. A text is followed by a line of kind
// "glyphs": where its laid-out lines are drawn within that rectangle.
void DumpLine(std::ostream& f, const std::string& name, const char* kind, platform::Vec2 a, platform::Vec2 b,
              float screenHeight, float alpha, const std::string& text) {
  f << name << '\t' << kind << '\t' << a.x << '\t' << (screenHeight - b.y) << '\t' << b.x << '\t'
    << (screenHeight - a.y) << '\t' << alpha << '\t';
  for (char c : text) {
    if (c == '\n') {
      f << "\\n";
    } else {
      f << c;
    }
  }
  f << '\n';
}

// The scale a text's canvas draws it at.
float CanvasScale(const platform::Engine& engine, const platform::UiElement& e) {
  const auto* scaler = e.FindCanvas() ? e.FindCanvas()->gameObject().GetComponent<platform::CanvasScaler>() : nullptr;
  const platform::Screen& screen = engine.GetScreen();
  return scaler ? scaler->ScaleFactor(static_cast<float>(screen.width), static_cast<float>(screen.height)) : 1;
}

bool DumpUi(platform::Engine& engine, platform::gles::Font& font, const std::string& path) {
  std::ofstream f(path);
  const auto h = static_cast<float>(engine.GetScreen().height);
  std::vector<platform::GameObject*> controls;
  engine.Focusables(controls);
  std::vector<platform::ShownElement> shown;
  platform::ShownElements(engine.Roots(), shown);
  for (const platform::ShownElement& s : shown) {
    platform::UiElement* e = s.element;
    platform::Text* t = s.text;
    const std::string& name = e->gameObject().Name();
    const float alpha = e->GroupAlpha() * (t ? std::max(0.0f, t->color.a) : 1.0f);
    if (!t) {
      // A control is what a player can click or tab to (its own image).
      const bool control = std::find(controls.begin(), controls.end(), &e->gameObject()) != controls.end();
      DumpLine(f, name, control ? "control" : "image", s.min, s.max, h, alpha, std::string());
      continue;
    }
    DumpLine(f, name, "text", s.min, s.max, h, alpha, t->text);
    platform::Vec2 bmn, bmx;
    if (platform::gles::UiBuilder::TextBlock(*t, s.min, s.max, CanvasScale(engine, *e), font, bmn, bmx))
      DumpLine(f, name, "glyphs", bmn, bmx, h, alpha, t->text);
  }
  return static_cast<bool>(f);
}

bool ParseSmoothing(const std::string& v, int& smoothing, std::string& error) {
  if (v != "on" && v != "off") return error = "--smoothing expects on or off, got '" + v + "'", false;
  smoothing = v == "on" ? 1 : 0;
  return true;
}

bool ParseMsaa(const std::string& v, int& msaa, std::string& error) {
  if (v != "0" && v != "2" && v != "4" && v != "8")
    return error = "--msaa expects 0, 2, 4 or 8, got '" + v + "'", false;
  msaa = std::atoi(v.c_str());
  return true;
}

bool ParseSceneScale(const std::string& v, float& scale, std::string& error) {
  if (v == "auto") {
    scale = 0;
    return true;
  }
  char* end = nullptr;
  const float f = std::strtof(v.c_str(), &end);
  if (v.empty() || *end != '\0' || !(f >= 0.25f && f <= 1.0f))
    return error = "--scene-scale expects auto or a fraction from 0.25 to 1, got '" + v + "'", false;
  scale = f;
  return true;
}

}  // namespace

std::string Usage() {
  return "Usage: gyrotube [options]\n"
         "Plays the game in a window, with sound. Takes the options of gyrotube-sim and:\n"
         "\n"
         "  --screenshot FILE   save the frame shown after --frames N (default 120) as PNG, then exit\n"
         "  --size WxH          window size in pixels (default 540x960); the window then keeps it\n"
         "                      whatever orientation the game asks for\n"
         "  --no-vsync          no vertical sync and no frame pacing: as many frames as the machine makes\n"
         "  --msaa N            multisampling: 0, 2, 4 or 8 samples per pixel (default 4; 0 on a\n"
         "                      software rasteriser)\n"
         "  --smoothing on|off  without multisampling, a pass over the frame that smooths the scene's\n"
         "                      edges (default on, but off on a software rasteriser, where it halves\n"
         "                      the frame rate)\n"
         "  --scene-scale auto|F  draw the scene at F (0.25 to 1) of the window's width and height and\n"
         "                      scale it up; text and controls stay sharp. auto (default) lowers it\n"
         "                      while frames miss the frame rate and raises it again when they are\n"
         "                      fast; runs with a fixed time step draw at 1 unless this is given\n"
         "  --mute              do not open the sound device\n"
         "  --draw-from N       run the frames before frame N without drawing them (a picture of a\n"
         "                      late moment of a run made in seconds)\n"
         "  --stats             print frame rate, time per frame, draw calls, time to the first\n"
         "                      frame and peak memory at the end, and where the frames over 20 ms\n"
         "                      spent their time\n"
         "  --settings          print the settings in force (score service, CA file, timeout, ...)\n"
         "                      with where each comes from, and exit; the secret shows as (set)\n"
         "\n"
         "From gyrotube-sim: --scene menu|game (default menu), --difficulty D, --control C, --seed N, --prefs FILE\n"
         "(default: the player's own store), --script FILE, --frames N, --dt S, --trace FILE, --record FILE, --bot, "
         "--fps, --effects on|off.\n"
         "With --script, --screenshot or --dt the game steps a fixed time per frame (--dt, or 1/60 s)\n"
         "so a scripted run is the same on every machine; otherwise it steps the measured frame time.\n"
         "\n"
         "Without a display (no DISPLAY or WAYLAND_DISPLAY) or without an OpenGL ES 3.0 driver it\n"
         "says so and exits with status 1: gyrotube-sim plays the same game without a window.\n";
}

bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error) {
  app::OptionParser p;
  // A player sits at the window: a first run waits for them, and so does a run back from the background.
  out.game.run.waitForInput = true;
  app::AddGameOptions(p, out.game);
  auto frame = [](const std::string& v, long long& n) { return app::ParseWhole(v, 1, 999999999999LL, n); };
  p.Value("--screenshot", [&out](const std::string& v, std::string& error) {
    out.screenshot = v;
    return v.empty() ? (error = "--screenshot expects a file name", false) : true;
  });
  p.Value("--size", [&out](const std::string& v, std::string& error) {
    if (!ParseSize(v, out.width, out.height))
      return error = "--size expects WIDTHxHEIGHT in pixels, each from 64 to 16384, got '" + v + "'", false;
    out.sizeGiven = true;
    return true;
  });
  p.Flag("--no-vsync", [&out] { out.vsync = false; });
  p.Flag("--stats", [&out] { out.stats = true; });
  p.Flag("--settings", [&out] { out.showSettings = true; });
  p.Flag("--mute", [&out] { out.sound = false; });
  p.Value("--smoothing",
          [&out](const std::string& v, std::string& error) { return ParseSmoothing(v, out.smoothing, error); });
  p.Value("--msaa", [&out](const std::string& v, std::string& error) { return ParseMsaa(v, out.msaa, error); });
  p.Value("--scene-scale",
          [&out](const std::string& v, std::string& error) { return ParseSceneScale(v, out.sceneScale, error); });
  p.Value("--dump-ui", [&out](const std::string& v, std::string& error) {
    out.dumpUi = v;
    return v.empty() ? (error = "--dump-ui expects a file name", false) : true;
  });
  p.Value("--recreate-context-at", [&out, frame](const std::string& v, std::string& error) {
    if (!frame(v, out.recreateContextAt))
      return error = "--recreate-context-at expects a frame number, got '" + v + "'", false;
    return true;
  });
  p.Value("--draw-from", [&out, frame](const std::string& v, std::string& error) {
    if (!frame(v, out.drawFrom)) return error = "--draw-from expects a frame number, got '" + v + "'", false;
    return true;
  });
  p.Values("--resize-at", 2, "--resize-at expects FRAME WxH",
           [&out, frame](const std::vector<std::string>& v, std::string& error) {
             if (!frame(v[0], out.resizeAt) || !ParseSize(v[1], out.resizeWidth, out.resizeHeight))
               return error = "--resize-at expects FRAME WxH, got '" + v[0] + " " + v[1] + "'", false;
             return true;
           });
  return p.Parse(args, error);
}

namespace {

platform::sdl::WindowOptions WindowOptionsFor(const Options& o, std::ostream& err) {
  platform::sdl::WindowOptions w;
  w.width = o.width;
  w.height = o.height;
  w.fixedSize = o.sizeGiven;
  w.vsync = o.vsync;
  w.pacing = o.vsync;
  w.sound = o.sound;
  w.msaa = o.msaa;
  w.smoothing = o.smoothing;
  // A scripted, screenshot or --dt run makes the same pictures on every
  // machine unless it asks otherwise: the choice by cost would depend on the load.
  const bool fixedStep = !o.game.script.empty() || o.game.dtGiven || !o.screenshot.empty();
  w.sceneScale = o.sceneScale >= 0 ? o.sceneScale : fixedStep ? 1.0f : 0.0f;
  const scenes::FontFiles fonts = scenes::FindFontFiles();
  w.fontRegular = fonts.regularChoices;
  w.fontBold = fonts.boldChoices;
  w.warn = [&err](const std::string& line) { err << "gyrotube: " << line << "\n"; };
  return w;
}

// What happens to the window before frame `ran + 1`: a lost context, a
// resize, whether it is drawn. False with the reason on `err`.
bool BeforeFrame(const Options& o, long long ran, platform::sdl::SdlBackend& backend, std::ostream& err) {
  std::string error;
  if (ran + 1 == o.recreateContextAt && !backend.RecreateContext(error)) {
    err << "gyrotube: " << error << "\n";
    return false;
  }
  if (ran + 1 == o.resizeAt) backend.ResizeWindow(o.resizeWidth, o.resizeHeight);
  backend.SkipDraws(ran + 1 < o.drawFrom);
  return true;
}

// Runs the frames of the run: the given number, or with a script until it
// ends and one frame more, or until the game quits or a scripted check fails.
// Returns 0, or 1 with the reason on `err`.
int PlayFrames(const Options& o, platform::Engine& engine, platform::sdl::SdlBackend& backend,
               platform::HeadlessBackend& scriptInput, WindowStats& stats, std::ostream& err) {
  const bool scripted = !o.game.script.empty();
  long long frames = o.game.frames;
  if (frames < 0 && !o.screenshot.empty() && !scripted) frames = kScreenshotFrames;
  const bool untilScriptEnds = frames < 0 && scripted;
  bool extraFrame = false;
  while (!engine.QuitRequested() && !scriptInput.Failed()) {
    const long long ran = stats.Frames();
    if (frames > 0 && ran >= frames) break;
    const bool scriptDone = untilScriptEnds && scriptInput.ScriptDone();
    if (scriptDone) {
      // One more frame lets the last scripted checks run.
      if (extraFrame) break;
      extraFrame = true;
    }
    if (!BeforeFrame(o, ran, backend, err)) return 1;
    const bool last = (frames > 0 && ran + 1 == frames) || (scriptDone && extraFrame);
    if (last && !o.screenshot.empty()) backend.CaptureNextFrame();
    stats.BeginFrame();
    engine.Frame();
    if (app::SceneBuildFailed(engine, "gyrotube", err)) return 1;
    stats.EndFrame(backend, engine.GetTime().targetFrameRate);
  }
  stats.LoopEnded();
  return 0;
}

// What the run leaves behind: the verdict of its script, the screenshot and
// the interface dump. Returns 0, or 1 with the reasons on `err`.
int SaveResults(const Options& o, platform::Engine& engine, platform::sdl::SdlBackend& backend,
                const platform::HeadlessBackend& scriptInput, std::ostream& err) {
  int status = 0;
  if (scriptInput.Failed()) {
    err << "gyrotube: " << scriptInput.Failure() << "\n";
    status = 1;
  }
  if (!o.screenshot.empty()) {
    std::vector<std::uint8_t> rgba;
    int cw = 0, ch = 0;
    std::string error;
    if (!backend.TakeCapture(rgba, cw, ch)) {
      err << "gyrotube: the run ended before the frame to save was drawn\n";
      status = 1;
    } else if (!platform::gles::WritePng(o.screenshot, cw, ch, rgba, error)) {
      err << "gyrotube: " << error << "\n";
      status = 1;
    }
  }
  if (!o.dumpUi.empty() && !DumpUi(engine, backend.GetRenderer().GetFont(), o.dumpUi)) {
    err << "gyrotube: " << o.dumpUi << ": cannot write the interface dump\n";
    status = 1;
  }
  return status;
}

}  // namespace

int Run(const Options& o, std::ostream& out, std::ostream& err) {
  if (o.showSettings) {
    platform::Settings settings;
    const std::vector<std::string> problems = settings.LoadFileAndEnvironment();
    for (const std::string& problem : problems) err << "gyrotube: " << problem << "\n";
    out << settings.Describe();
    return problems.empty() ? 0 : 1;
  }
  WindowStats stats(WindowStats::Clock::now());
  platform::Script script;
  std::string error;
  if (!o.game.script.empty() && !platform::Script::Load(o.game.script, script, error)) {
    err << "gyrotube: " << error << "\n";
    return 1;
  }
  const platform::sdl::WindowOptions windowOptions = WindowOptionsFor(o, err);
  platform::sdl::SdlBackend backend;
  if (!backend.Open(windowOptions, error)) {
    err << "gyrotube: " << error << "; gyrotube-sim plays the game without a window\n";
    return 1;
  }
  stats.WindowUp();
  // With --bot the autoplayer adds its touches to the input of every frame
  // (bench/window.sh measures the window that way).
  bot::BotBackend botBackend(backend);
  // The installation's settings: the score service and the tutorial video's
  // address. A bad setting is reported and keeps its default; the game still
  // starts. Made before the engine, so that they outlive every task of its scenes.
  platform::Settings settings;
  for (const std::string& problem : settings.LoadFileAndEnvironment()) err << "gyrotube: " << problem << "\n";
  platform::HttpClient http(settings.HttpOptions());
  platform::Engine engine(o.game.run.bot ? static_cast<platform::Backend&>(botBackend) : backend);
  backend.Attach(engine);
  engine.SetSettings(&settings);
  engine.SetHttp(&http);
  platform::Random random(o.game.seed);
  platform::Preferences prefs = o.game.prefs.empty() ? platform::Preferences() : platform::Preferences(o.game.prefs);
  int scene = 0;
  if (const int status = app::SetUpRun(engine, o.game, settings, random, prefs, "gyrotube", err, scene)) return status;

  // A scripted, screenshot or --dt run steps a fixed time per frame, so that it
  // is frame for frame the run gyrotube-sim makes.
  const bool scripted = !o.game.script.empty();
  const float step = o.game.dtGiven ? o.game.dt : 1.0f / 60.0f;
  platform::HeadlessBackend scriptInput(step);
  if (scripted) {
    scriptInput.SetScript(std::move(script));
    // The script's gamepad is a virtual SDL device: it takes the real one's path.
    scriptInput.gamepadSink = &backend.VirtualGamepad();
    backend.SetInputSource(&scriptInput);
  }
  if (scripted || o.game.dtGiven || !o.screenshot.empty()) backend.SetFixedStep(step);
  engine.LoadScene(scene);

  if (PlayFrames(o, engine, backend, scriptInput, stats, err) != 0) return 1;
  engine.GetTrace().Close();
  const int status = SaveResults(o, engine, backend, scriptInput, err);
  if (o.game.fps) stats.PrintFps(out);
  if (o.stats) stats.PrintStats(out, backend);
  return status;
}

}  // namespace window
