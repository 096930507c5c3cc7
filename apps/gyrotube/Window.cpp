#include "Window.h"

#include "bot/BotBackend.h"
#include "platform/Engine.h"
#include "platform/Preferences.h"
#include "platform/Random.h"
#include "platform/Ui.h"
#include "platform/gles/Png.h"
#include "platform/gles/Renderer.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/sdl/SdlBackend.h"
#include "scenes/Art.h"
#include "scenes/Scenes.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <sstream>

#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace window {

namespace {

using Clock = std::chrono::steady_clock;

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

bool ParseCount(const std::string& v, long long& n) {
  if (v.empty() || v.size() > 12 || v.find_first_not_of("0123456789") != std::string::npos) return false;
  n = std::atoll(v.c_str());
  return n >= 1;
}

double PeakRssMegabytes() {
#if defined(__linux__)
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
#else
  return 0;
#endif
}

// One line per active interface element: name, its rectangle in image
// pixels (x right, y down from the top left), its alpha and its text.
bool DumpUi(platform::Engine& engine, const std::string& path) {
  std::ofstream f(path);
  const int h = engine.GetScreen().height;
  std::vector<platform::UiElement*> elements;
  for (platform::GameObject* root : engine.Roots()) {
    if (root->IsTemplate() || !root->GetComponent<platform::Canvas>()) continue;
    elements.clear();
    root->GetComponentsInChildren(elements, true);
    for (platform::UiElement* e : elements) {
      platform::Vec2 mn, mx;
      if (!e->enabled || !e->ScreenRect(mn, mx)) continue;
      auto* t = dynamic_cast<platform::Text*>(e);
      f << e->gameObject().Name() << '\t' << (t ? "text" : "image") << '\t' << mn.x << '\t'
        << (static_cast<float>(h) - mx.y) << '\t' << mx.x << '\t' << (static_cast<float>(h) - mn.y) << '\t'
        << e->GroupAlpha() << '\t' << (t ? t->text : "") << '\n';
    }
  }
  return static_cast<bool>(f);
}

std::string Ms(double seconds) {
  std::ostringstream s;
  s << std::fixed << std::setprecision(seconds < 0.01 ? 3 : 2) << seconds * 1000 << " ms";
  return s.str();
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
         "  --mute              do not open the sound device\n"
         "  --stats             print frame rate, time per frame, draw calls, time to the first\n"
         "                      frame and peak memory at the end\n"
         "\n"
         "From gyrotube-sim: --scene menu|game, --difficulty D, --control C, --seed N, --prefs FILE\n"
         "(default: the player's own store), --script FILE, --frames N, --dt S, --trace FILE, --bot, --fps.\n"
         "With --script, --screenshot or --dt the game steps a fixed time per frame (--dt, or 1/60 s)\n"
         "so a scripted run is the same on every machine; otherwise it steps the measured frame time.\n"
         "\n"
         "Without a display (no DISPLAY or WAYLAND_DISPLAY) or without an OpenGL ES 3.0 driver it\n"
         "says so and exits with status 1: gyrotube-sim plays the same game without a window.\n";
}

bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error) {
  std::vector<std::string> rest;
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
    if (a == "--screenshot") {
      if (!value(out.screenshot)) return false;
      if (out.screenshot.empty()) return error = "--screenshot expects a file name", false;
    } else if (a == "--size") {
      if (!value(v)) return false;
      if (!ParseSize(v, out.width, out.height))
        return error = "--size expects WIDTHxHEIGHT in pixels, each from 64 to 16384, got '" + v + "'", false;
      out.sizeGiven = true;
    } else if (a == "--no-vsync") {
      out.vsync = false;
    } else if (a == "--stats") {
      out.stats = true;
    } else if (a == "--mute") {
      out.sound = false;
    } else if (a == "--msaa") {
      if (!value(v)) return false;
      if (v != "0" && v != "2" && v != "4" && v != "8")
        return error = "--msaa expects 0, 2, 4 or 8, got '" + v + "'", false;
      out.msaa = std::atoi(v.c_str());
    } else if (a == "--dump-ui") {
      if (!value(out.dumpUi)) return false;
      if (out.dumpUi.empty()) return error = "--dump-ui expects a file name", false;
    } else if (a == "--recreate-context-at") {
      if (!value(v)) return false;
      if (!ParseCount(v, out.recreateContextAt))
        return error = "--recreate-context-at expects a frame number, got '" + v + "'", false;
    } else if (a == "--resize-at") {
      std::string size;
      if (!value(v) || !value(size)) return error = "--resize-at expects FRAME WxH", false;
      if (!ParseCount(v, out.resizeAt) || !ParseSize(size, out.resizeWidth, out.resizeHeight))
        return error = "--resize-at expects FRAME WxH, got '" + v + " " + size + "'", false;
    } else {
      if (a == "--dt") out.dtGiven = true;
      rest.push_back(a);
    }
  }
  return sim::ParseOptions(rest, out.game, error);
}

int Run(const Options& o, std::ostream& out, std::ostream& err) {
  const auto started = Clock::now();
  platform::Script script;
  std::string error;
  if (!o.game.script.empty() && !platform::Script::Load(o.game.script, script, error)) {
    err << "gyrotube: " << error << "\n";
    return 1;
  }

  platform::sdl::WindowOptions w;
  w.width = o.width;
  w.height = o.height;
  w.fixedSize = o.sizeGiven;
  w.vsync = o.vsync;
  w.pacing = o.vsync;
  w.sound = o.sound;
  w.msaa = o.msaa;
  const scenes::FontFiles fonts = scenes::FindFontFiles();
  w.fontRegular = fonts.regular;
  w.fontBold = fonts.bold;
  if (fonts.regular.empty()) err << "gyrotube: no font found (install fonts-dejavu-core); text will not show\n";

  platform::sdl::SdlBackend backend;
  if (!backend.Open(w, error)) {
    err << "gyrotube: " << error << "; gyrotube-sim plays the game without a window\n";
    return 1;
  }
  const double windowUp = std::chrono::duration<double>(Clock::now() - started).count();
  // With --bot the autoplayer adds its touches to the input of every frame.
  bot::BotBackend botBackend(backend);
  platform::Engine engine(o.game.run.bot ? static_cast<platform::Backend&>(botBackend) : backend);
  backend.Attach(engine);
  platform::Random random(o.game.seed);
  engine.SetRandom(&random);
  platform::Preferences prefs = o.game.prefs.empty() ? platform::Preferences() : platform::Preferences(o.game.prefs);
  if (prefs.Load() == platform::Preferences::LoadResult::Unreadable)
    err << "gyrotube: " << prefs.LastError() << " (going on with a store in memory)\n";
  if (prefs.Load() == platform::Preferences::LoadResult::Recovered)
    err << "gyrotube: " << prefs.Path() << " could not be read; it was kept as " << prefs.CorruptCopyPath() << "\n";
  engine.SetPreferences(&prefs);
  engine.onError = [&err](const std::string& what) { err << "gyrotube: contained failure in " << what << "\n"; };
  if (!o.game.trace.empty() && !engine.GetTrace().Open(o.game.trace, error)) {
    err << "gyrotube: " << error << "\n";
    return 1;
  }

  scenes::RegisterAll(engine);
  int scene = o.game.scene == "menu" ? scenes::kMenuScene : scenes::kGameScene;
  if (!engine.HasScene(scene)) {
    if (o.game.scene == "menu") {
      err << "gyrotube: the menu scene is not part of this build yet\n";
      return 1;
    }
  }
  if (!scenes::ApplyRunOptions(engine, o.game.run, error)) {
    err << "gyrotube: " << error << "\n";
    return 2;
  }

  const bool scripted = !o.game.script.empty();
  const float step = o.dtGiven ? o.game.dt : 1.0f / 60.0f;
  platform::HeadlessBackend scriptInput(step);
  if (scripted) {
    scriptInput.SetScript(std::move(script));
    // The script's gamepad is a virtual SDL device: it takes the real one's path.
    scriptInput.gamepadSink = &backend.VirtualGamepad();
    backend.SetInputSource(&scriptInput);
  }
  if (scripted || o.dtGiven || !o.screenshot.empty()) backend.SetFixedStep(step);
  engine.LoadScene(scene);

  long long frames = o.game.frames;
  if (frames < 0 && !o.screenshot.empty() && !scripted) frames = kScreenshotFrames;
  const bool untilScriptEnds = frames < 0 && scripted;

  // Steady-state figures leave out the first frames, which build the scene,
  // compile shaders and make the first glyphs.
  const long long warmup = 30;
  long long ran = 0, measured = 0;
  double firstFrame = 0, sumFrame = 0, sumEvents = 0, sumOurs = 0, sumPrepare = 0, sumSubmit = 0, sumSwap = 0;
  long long sumDraws = 0;
  int maxDraws = 0;
  Clock::time_point measureStart = Clock::now();
  bool extraFrame = false;
  while (!engine.QuitRequested() && !scriptInput.Failed()) {
    if (frames > 0 && ran >= frames) break;
    if (untilScriptEnds && scriptInput.ScriptDone()) {
      // One more frame lets the last scripted checks run.
      if (extraFrame) break;
      extraFrame = true;
    }
    if (ran + 1 == o.recreateContextAt && !backend.RecreateContext(error)) {
      err << "gyrotube: " << error << "\n";
      return 1;
    }
    if (ran + 1 == o.resizeAt) backend.ResizeWindow(o.resizeWidth, o.resizeHeight);
    const bool last = !o.screenshot.empty() && ((frames > 0 && ran + 1 == frames) ||
                                                (untilScriptEnds && scriptInput.ScriptDone() && extraFrame));
    if (last) backend.CaptureNextFrame();
    if (ran == warmup) measureStart = Clock::now();
    const auto t0 = Clock::now();
    const double cpu0 = platform::gles::ThreadCpuSeconds();
    engine.Frame();
    if (engine.SceneBuildFailed()) {
      err << "gyrotube: the scene could not be built (see above)\n";
      return 1;
    }
    const double frameCpu = platform::gles::ThreadCpuSeconds() - cpu0;
    const double frameSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    ++ran;
    if (ran == 1) firstFrame = std::chrono::duration<double>(Clock::now() - started).count();
    if (ran > warmup) {
      const auto& rs = backend.RenderStats();
      ++measured;
      sumFrame += frameSeconds;
      sumPrepare += rs.prepareSeconds;
      sumSubmit += rs.submitSeconds;
      sumSwap += backend.SwapSeconds();
      sumEvents += backend.EventSeconds();
      // Processor time, not wall time: a preferences write waits on the disk,
      // and a busy machine can stop the thread, neither of which is work.
      sumOurs += frameCpu - rs.submitCpuSeconds - backend.SwapCpuSeconds() - backend.EventCpuSeconds();
      sumDraws += rs.drawCalls;
      maxDraws = std::max(maxDraws, rs.drawCalls);
    }
  }
  const double wall = std::chrono::duration<double>(Clock::now() - measureStart).count();
  engine.GetTrace().Close();

  int status = 0;
  if (scriptInput.Failed()) {
    err << "gyrotube: " << scriptInput.Failure() << "\n";
    status = 1;
  }
  if (!o.screenshot.empty()) {
    std::vector<std::uint8_t> rgba;
    int cw = 0, ch = 0;
    if (!backend.TakeCapture(rgba, cw, ch)) {
      err << "gyrotube: the run ended before the frame to save was drawn\n";
      status = 1;
    } else if (!platform::gles::WritePng(o.screenshot, cw, ch, rgba, error)) {
      err << "gyrotube: " << error << "\n";
      status = 1;
    }
  }
  if (!o.dumpUi.empty() && !DumpUi(engine, o.dumpUi)) {
    err << "gyrotube: " << o.dumpUi << ": cannot write the interface dump\n";
    status = 1;
  }
  if (o.game.fps)
    out << "gyrotube: " << ran << " frames, " << (wall > 0 ? static_cast<double>(measured) / wall : 0)
        << " frames per second\n";
  if (o.stats) {
    const double n = measured > 0 ? static_cast<double>(measured) : 1;
    out << std::fixed << std::setprecision(1);
    out << "gyrotube: " << backend.DrawableWidth() << "x" << backend.DrawableHeight() << ", " << ran << " frames, "
        << (wall > 0 ? static_cast<double>(measured) / wall : 0) << " frames per second after the first " << warmup
        << "\n";
    out << "gyrotube: per frame: our code " << Ms(sumOurs / n) << " of processor time (renderer preparation "
        << Ms(sumPrepare / n) << " of it), GL calls " << Ms(sumSubmit / n) << ", swap " << Ms(sumSwap / n)
        << ", window events " << Ms(sumEvents / n) << ", whole frame " << Ms(sumFrame / n) << "\n";
    out << std::setprecision(1) << "gyrotube: draw calls per frame " << static_cast<double>(sumDraws) / n
        << " (at most " << maxDraws << "), last frame " << backend.RenderStats().instances << " objects, "
        << backend.RenderStats().triangles << " triangles, " << backend.RenderStats().uiQuads << " interface quads\n";
    out << "gyrotube: first frame shown " << Ms(firstFrame) << " after start (window, context and shaders "
        << Ms(windowUp) << ")\n";
    out << "gyrotube: peak resident memory " << PeakRssMegabytes() << " MB\n";
    out << "gyrotube: video " << backend.VideoDriver() << ", " << backend.ContextDescription() << ", sound "
        << (backend.AudioDriver().empty() ? "none" : backend.AudioDriver())
        << (backend.Vsync() ? ", vsync" : ", no vsync") << "\n";
  }
  return status;
}

}  // namespace window
