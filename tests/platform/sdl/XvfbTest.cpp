// The real program in a real window: an X server of its own (Xvfb, Mesa's
// software rasteriser behind it), scripted input, and checks of the
// screenshots by regions and colours.
#include "core/Controller.h"
#include "core/Info.h"
#include "platform/RunRecord.h"
#include "platform/Ui.h"
#include "platform/sdl/SdlBackend.h"
#include "player/Player.h"
#include "scenes/ArtMesh.h"
#include "scenes/PaletteCheck.h"
#include "scenes/Scenes.h"
#include "scenes/TrackCatalogue.h"
#include "support/TestWorld.h"
#include "track/Map.h"
#include "track/Stock.h"
#ifdef GYRO_SCORES_BINARY
#include "support/ScoreService.h"
#endif

#include <SDL.h>

#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <openssl/ssl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

namespace {

// An Xvfb on a display number it picks itself, for the whole test program.
class Xvfb {
 public:
  static Xvfb& Get() {
    static Xvfb x;
    return x;
  }
  const std::string& Display() const { return display_; }
  const std::string& Error() const { return error_; }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  Xvfb() {
    if (access(GYRO_XVFB, X_OK) != 0) {
      error_ = "Xvfb is not installed (scripts/setup installs the xvfb package)";
      return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
      error_ = "no pipe";
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      // Nothing of the test's own output: a test that dies would leave the
      // server holding it open, and ctest waiting for its end.
      std::freopen("/dev/null", "w", stderr);
      std::freopen("/dev/null", "w", stdout);
      execl(GYRO_XVFB, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2560x1440x24", "-nolisten", "tcp", "-noreset",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // Xvfb writes the display number it took once it accepts clients.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      error_ = "Xvfb did not start";
      return;
    }
    display_ = ":" + number;
  }
  pid_t pid_ = -1;
  std::string display_, error_;
};

struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> px;
  bool Load(const std::string& path) {
    int n = 0;
    unsigned char* p = stbi_load(path.c_str(), &w, &h, &n, 3);
    if (!p) return false;
    px.assign(p, p + static_cast<std::size_t>(w) * h * 3);
    stbi_image_free(p);
    return true;
  }
  // Mean colour of a rectangle given in fractions of the picture (x right, y down).
  std::array<float, 3> Mean(float fx0, float fy0, float fx1, float fy1) const {
    const int x0 = static_cast<int>(fx0 * w), x1 = static_cast<int>(fx1 * w);
    const int y0 = static_cast<int>(fy0 * h), y1 = static_cast<int>(fy1 * h);
    double s[3] = {0, 0, 0};
    long n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x, ++n)
        for (int k = 0; k < 3; ++k) s[k] += px[(static_cast<std::size_t>(y) * w + x) * 3 + k];
    if (n == 0) return {0, 0, 0};
    return {static_cast<float>(s[0] / n / 255), static_cast<float>(s[1] / n / 255), static_cast<float>(s[2] / n / 255)};
  }
  // Share of the pixels of a rectangle for which `test` holds.
  template <class F>
  float Share(float fx0, float fy0, float fx1, float fy1, F test) const {
    const int x0 = static_cast<int>(fx0 * w), x1 = static_cast<int>(fx1 * w);
    const int y0 = static_cast<int>(fy0 * h), y1 = static_cast<int>(fy1 * h);
    long hit = 0, n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x, ++n) {
        const unsigned char* p = &px[(static_cast<std::size_t>(y) * w + x) * 3];
        if (test(p[0], p[1], p[2])) ++hit;
      }
    return n ? static_cast<float>(hit) / static_cast<float>(n) : 0;
  }
};

struct Result {
  int status = -1;
  std::string output;
};

// Runs gyrotube with the arguments and the environment given, its output collected.
Result RunGame(const std::string& args, const std::string& env) {
  const std::string log = testing_support::TempPath("gyrotube.log");
  const std::string cmd = "env " + env + " " + GYROTUBE_BIN + " " + args + " >" + log + " 2>&1";
  Result r;
  const int s = std::system(cmd.c_str());
  r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  std::ifstream f(log);
  r.output.assign(std::istreambuf_iterator<char>(f), {});
  return r;
}

std::string Shown(const std::string& env = "") {
  Xvfb& x = Xvfb::Get();
  return "-u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=" + x.Display() + " " + env;
}

#ifdef GYRO_SCORES_BINARY
// The environment of a game on the display that talks to the test's own
// score service, trusting only the test's authority.
std::string ServiceShown(const std::string& folder, const testing_support::ScoreService& service,
                         const testing_support::Authority& authority) {
  return Shown("XDG_CONFIG_HOME=" + folder + " GYRO_SCORE_URL=" + service.Url() +
               " GYRO_SCORE_SECRET=" + testing_support::ScoreService::kSecret + " GYRO_CA_FILE=" + authority.caFile);
}
#endif

// One interface element of a frame, as the program's --dump-ui wrote it.
struct Element {
  std::string name, kind, text;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0, alpha = 0;
};
std::vector<Element> ReadElements(const std::string& path) {
  std::vector<Element> out;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream in(line);
    Element e;
    std::string field;
    std::getline(in, e.name, '\t');
    std::getline(in, e.kind, '\t');
    in >> e.x0 >> e.y0 >> e.x1 >> e.y1 >> e.alpha;
    in.get();
    std::getline(in, e.text);
    out.push_back(e);
  }
  return out;
}
const Element* Named(const std::vector<Element>& es, const std::string& name) {
  for (const Element& e : es)
    if (e.name == name) return &e;
  return nullptr;
}

bool Bright(int r, int g, int b) { return r > 185 && g > 185 && b > 185; }
bool Dark(int r, int g, int b) { return r + g + b < 120; }
// What shows through a hole: the dark night sky or its violet glow, never the
// grey-blue of a tile.
bool Sky(int r, int g, int b) { return Dark(r, g, b) || (r > g + 12 && b > g + 12); }

// What gyrotube-sim saw of the same run: the headless runner steps the very
// frames the window does, so its trace tells when things happen on screen.
struct Story {
  long long death = -1;
  int score = -1;
  int firstGate = -1;  // primary colour of the first gate
};
Story Trace(const std::string& args) {
  const std::string trace = testing_support::TempPath("trace.jsonl");
  const std::string cmd = std::string(GYROTUBE_SIM_BIN) + " " + args + " --trace " + trace + " >/dev/null 2>&1";
  Story s;
  if (std::system(cmd.c_str()) != 0) return s;
  std::ifstream f(trace);
  std::string line;
  while (std::getline(f, line)) {
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded()) continue;
    if (j["ev"] == "death" && s.death < 0) {
      s.death = j["frame"];
      s.score = j["score"];
    }
    if (j["ev"] == "phase" && j["phase"] == "gate" && s.firstGate < 0 && !j["colors"].empty())
      s.firstGate = j["colors"][0];
  }
  return s;
}

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    // Setup installs Xvfb: its absence is a broken machine, not a reason to skip.
    ASSERT_TRUE(Xvfb::Get().Error().empty()) << Xvfb::Get().Error();
    prefs_ = testing_support::TempPath("preferences.json");
    // A player who has played before: a first run would wait for the first press.
    std::ofstream(prefs_) << "{\"HintShown\": 1}";
  }
  // A frame of the run at 540x960 with a fixed time step, as fast as it goes.
  Picture Frame(const std::string& run, long long frame, std::vector<Element>* elements = nullptr) {
    const std::string shot = testing_support::TempPath("frame.png");
    const std::string ui = testing_support::TempPath("ui.txt");
    const Result r = RunGame(run + " --prefs " + prefs_ + " --size 540x960 --no-vsync --mute --frames " +
                                 std::to_string(frame) + " --screenshot " + shot + " --dump-ui " + ui,
                             Shown());
    EXPECT_EQ(r.status, 0) << r.output;
    Picture p;
    EXPECT_TRUE(p.Load(shot)) << r.output;
    if (elements) *elements = ReadElements(ui);
    return p;
  }
  // A frame of a scripted run from the menu on a window of the given size,
  // with its own preferences file.
  Picture MenuFrame(const std::string& size, const std::string& prefs, const std::string& script, long long frame,
                    std::vector<Element>& elements) {
    const std::string file = testing_support::TempPath("menu.txt");
    std::ofstream(file) << script;
    const std::string shot = testing_support::TempPath("menu.png");
    const std::string ui = testing_support::TempPath("menu-ui.txt");
    const Result r = RunGame("--prefs " + prefs + " --size " + size + " --no-vsync --mute --seed 3 --script " + file +
                                 " --frames " + std::to_string(frame) + " --screenshot " + shot + " --dump-ui " + ui,
                             Shown());
    EXPECT_EQ(r.status, 0) << r.output;
    Picture p;
    EXPECT_TRUE(p.Load(shot)) << r.output;
    elements = ReadElements(ui);
    return p;
  }
  std::string prefs_;
};

// Where an element of the dump lies in a picture, in fractions of it.
struct Area {
  float x0, y0, x1, y1;
};
Area Of(const Element& e, const Picture& p) { return {e.x0 / p.w, e.y0 / p.h, e.x1 / p.w, e.y1 / p.h}; }
bool Orange(int r, int g, int b) { return r > 150 && g > 50 && g < 110 && b < 50; }  // burnt orange
bool Teal(int r, int g, int b) { return r < 50 && g > 90 && g < 140 && b > 75 && b < 120; }

// The ball's place on screen: the camera looks down the tube from behind it.
constexpr float kBallX0 = 0.42f, kBallY0 = 0.6f, kBallX1 = 0.58f, kBallY1 = 0.68f;

}  // namespace

TEST_F(WindowTest, AScriptedRunShowsTheBallTubeGateScoreAndEndScreen) {
  const std::string run = "--scene game --seed 3 --difficulty 2 --control 0 --dt 0.016666668";
  const std::string script = testing_support::TempPath("run.txt");
  // No steering: the ball rolls straight on into the first hole in its lane.
  std::ofstream(script) << "wait 400\n";
  const Story story = Trace(run + " --script " + script);
  ASSERT_GT(story.death, 60) << "the run ends in the first hole of the ball's lane";
  ASSERT_GE(story.firstGate, 0);
  const std::string scripted = run + " --script " + script;
  // Tiles and sky told apart by their shades: without the symbols' dark rims
  // over the painted rings (the symbols' own test looks at them).
  std::ofstream(prefs_) << "{\"HintShown\": 1, \"SymbolsOff\": 1}";

  // Rolling: the white ball at its place on a floor of tiles, under the HUD.
  std::vector<Element> aliveUi;
  Picture alive = Frame(scripted, 60, &aliveUi);
  EXPECT_GT(alive.Share(kBallX0, kBallY0, kBallX1, kBallY1, Bright), 0.6f) << "the ball";
  EXPECT_LT(alive.Share(0.25f, 0.8f, 0.4f, 0.83f, Dark), 0.1f) << "a tile below the ball";
  EXPECT_EQ(Named(aliveUi, "Continue"), nullptr) << "no end screen yet";

  // The moment of death: the first gate, in its colour, ahead down the tube.
  Picture dying = Frame(scripted, story.death);
  // The fog and the lamp darken a gate far down the tube: its blue is not
  // bright, but stays well clear of the grey-blue tiles and the violet sky.
  const auto gateColour = [&](int r, int g, int b) {
    switch (story.firstGate) {
      case 0: return r > 150 && g > 140 && b < 110;        // yellow
      case 1: return r > 150 && g < 130 && b < 80;         // vermillion
      default: return b > 80 && b > r + 60 && b > g + 25;  // blue
    }
  };
  EXPECT_GT(dying.Share(0.3f, 0.3f, 0.7f, 0.55f, gateColour), 0.003f) << "gate of colour " << story.firstGate;

  // Half a second on the ball has sunk through the hole it died over: the
  // sky shows through the floor where it was.
  Picture sunk = Frame(scripted, story.death + 27);
  EXPECT_GT(sunk.Share(0.25f, 0.8f, 0.4f, 0.83f, Sky), 0.8f) << "the hole";

  // After the one-second fade: the score, the best score and the two buttons.
  std::vector<Element> ui;
  Picture end = Frame(scripted, story.death + 90, &ui);
  for (const char* name : {"menuScore", "menuScoreBest", "Continue", "Quit"}) {
    const Element* e = Named(ui, name);
    ASSERT_NE(e, nullptr) << name << " is shown";
    EXPECT_GE(e->alpha, 1.0f) << name;
    const float x0 = e->x0 / end.w, x1 = e->x1 / end.w, y0 = e->y0 / end.h, y1 = e->y1 / end.h;
    EXPECT_GT(end.Share(x0, y0, x1, y1, Bright), 0.01f) << name << ": its text is drawn where it stands";
  }
  EXPECT_EQ(Named(ui, "menuScore")->text, std::to_string(story.score));
  for (const char* name : {"Continue", "Quit"}) {
    // A button: a calm panel, its label in the middle, the tube around it.
    const Element* e = Named(ui, name);
    const float x0 = e->x0 / end.w, x1 = e->x1 / end.w, y0 = e->y0 / end.h, y1 = e->y1 / end.h;
    const float cy = (y0 + y1) / 2, dy = (y1 - y0) * 0.15f;
    const auto panel = end.Mean(x0 + 0.02f, cy - dy, x0 + 0.06f, cy + dy);
    const auto other = end.Mean(x1 - 0.06f, cy - dy, x1 - 0.02f, cy + dy);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(panel[k], other[k], 0.06f) << name << ": the panel is one colour";
    EXPECT_GT(end.Share(x0 + 0.1f, y0, x1 - 0.1f, y1, Bright), 0.04f) << name << ": its label";
  }
}

TEST_F(WindowTest, TheMenuFirstStartItsWindowsSkinsAndPlayInPortraitAndLandscape) {
  for (const std::string size : {"540x960", "1280x720"}) {
    const std::string prefs = testing_support::TempPath("menu-prefs.json");
    std::vector<Element> ui;
    // A first start: the orientation window on top, portrait selected. (The
    // X server's pointer rests at the window's centre and lights what lies
    // there: the pointer passes over another button and leaves it.)
    Picture first = MenuFrame(size, prefs, "wait 3\nhover Orientation:0\nleave Orientation:0\nwait 1\n", 5, ui);
    ASSERT_NE(Named(ui, "Orientation:1"), nullptr) << size;
    EXPECT_EQ(Named(ui, "Play"), nullptr) << size << ": the main window lies under the option windows";
    const Area selected = Of(*Named(ui, "Orientation:1"), first);
    EXPECT_GT(first.Share(selected.x0 + 0.01f, selected.y0, selected.x1 - 0.01f, selected.y1, Orange), 0.6f)
        << size << ": the chosen orientation is marked";
    const Area title = Of(*Named(ui, "Title"), first);
    EXPECT_GT(first.Share(title.x0, title.y0, title.x1, title.y1, Bright), 0.03f) << size << ": the window's title";
    ASSERT_NE(Named(ui, "buttonReturn"), nullptr) << size;

    // Back through the option windows, choosing on the way, to the main window.
    const std::string back =
        "escape\nwait 1\nhover Control:1\nclick Control:1\nleave Control:1\nwait 1\nescape\nwait 1\nescape\nwait 2\n";
    Picture main = MenuFrame(size, testing_support::TempPath("menu-prefs.json"), back, 12, ui);
    ASSERT_NE(Named(ui, "Play"), nullptr) << size;
    EXPECT_EQ(Named(ui, "buttonReturn"), nullptr) << size;
    const Area play = Of(*Named(ui, "Play"), main);
    const float cy = (play.y0 + play.y1) / 2;
    EXPECT_GT(main.Share(play.x0 + 0.02f, cy - 0.005f, play.x0 + 0.05f, cy + 0.005f, Teal), 0.8f) << size;
    EXPECT_GT(main.Share(play.x0, play.y0, play.x1, play.y1, Bright), 0.02f) << size << ": its label";
    const Area name = Of(*Named(ui, "Name"), main);
    EXPECT_GT(main.Share(name.x0, name.y0, name.x1, name.y1, Bright), 0.1f) << size << ": the game's name";

    // The skin chooser on the same preferences: the white first skin in the
    // middle, the locked ones black on the sky either side of it.
    Picture skins = MenuFrame(size, prefs, "click SkinShow:Skins\nwait 3\n", 5, ui);
    ASSERT_NE(Named(ui, "SkinChoose:0"), nullptr) << size;
    const Area centre = Of(*Named(ui, "SkinChoose:0"), skins);
    const float mx = (centre.x0 + centre.x1) / 2, my = (centre.y0 + centre.y1) / 2, r = (centre.x1 - centre.x0) / 6;
    EXPECT_GT(skins.Share(mx - r, my - r, mx + r, my + r, Bright), 0.5f) << size << ": the chosen skin";
    const Area right = Of(*Named(ui, "SkinChoose:1"), skins);
    const float rx = (right.x0 + right.x1) / 2, ry = (right.y0 + right.y1) / 2;
    EXPECT_GT(skins.Share(rx - r / 2, ry - r / 2, rx + r / 2, ry + r / 2, Dark), 0.6f) << size << ": a locked skin";
    EXPECT_EQ(Named(ui, "textSkinPrice")->text, "Unlocked");

    // Play: the menu gives way to the run, the ball on its tube (a first run
    // waits under its hint for the first press).
    Picture run = MenuFrame(size, prefs, "click Play\nwait 2\nkey space 1\nwait 37\n", 40, ui);
    EXPECT_EQ(Named(ui, "Play"), nullptr) << size;
    ASSERT_NE(Named(ui, "scoreText"), nullptr) << size;
    EXPECT_LT(run.Share(0.3f, 0.85f, 0.7f, 0.95f, Dark), 0.3f) << size << ": the tube's floor fills the bottom";
  }
}

TEST_F(WindowTest, AResizeAndALostContextKeepTheGameRunning) {
  const std::string shot = testing_support::TempPath("resized.png");
  const Result r =
      RunGame("--scene game --prefs " + prefs_ + " --seed 3 --dt 0.016666668 --no-vsync --mute --frames 50 " +
                  "--recreate-context-at 20 --resize-at 30 720x640 --screenshot " + shot,
              Shown());
  ASSERT_EQ(r.status, 0) << r.output;
  Picture p;
  ASSERT_TRUE(p.Load(shot));
  EXPECT_EQ(p.w, 720);
  EXPECT_EQ(p.h, 640);
  // The ball is drawn again, centred across, below the middle.
  EXPECT_GT(p.Share(0.46f, 0.6f, 0.54f, 0.69f, Bright), 0.35f);
}

TEST_F(WindowTest, WithoutADisplayItSaysWhatIsMissingAndPointsAtTheSimulator) {
  const Result r = RunGame("--prefs " + prefs_ + " --frames 1", "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("no display"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("gyrotube-sim"), std::string::npos) << r.output;
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << "one line: " << r.output;
}

// Every sample count draws the frame, not only the single-sampled one.
class SamplesTest : public WindowTest, public testing::WithParamInterface<int> {};

TEST_P(SamplesTest, TheFrameIsDrawn) {
  const std::string shot = testing_support::TempPath("samples.png");
  const Result r =
      RunGame("--prefs " + prefs_ + " --scene game --seed 3 --no-vsync --mute --frames 30 --stats --msaa " +
                  std::to_string(GetParam()) + " --screenshot " + shot,
              Shown());
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("peak resident memory"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find(" MB"), std::string::npos) << "mebibytes are MiB: " << r.output;
  Picture p;
  ASSERT_TRUE(p.Load(shot));
  EXPECT_GT(p.Share(kBallX0, kBallY0, kBallX1, kBallY1, Bright), 0.6f) << "the ball";
  EXPECT_LT(p.Share(0, 0, 1, 1, Dark), 0.6f) << "not a black window";
}

INSTANTIATE_TEST_SUITE_P(Msaa, SamplesTest, testing::Values(0, 2, 4));

TEST_F(WindowTest, ABadFontIsRefusedInOneLineAndTheTextStillShows) {
  const std::string shot = testing_support::TempPath("font.png");
  const std::string ui = testing_support::TempPath("font-ui.txt");
  const Result r =
      RunGame("--prefs " + prefs_ + " --scene game --seed 3 --no-vsync --mute --size 540x960 --frames 10 " +
                  "--screenshot " + shot + " --dump-ui " + ui,
              Shown("GYRO_FONT=/dev/null"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
  EXPECT_NE(r.output.find("/dev/null"), std::string::npos) << r.output;
  Picture p;
  ASSERT_TRUE(p.Load(shot));
  const std::vector<Element> elements = ReadElements(ui);
  const Element* score = Named(elements, "scoreText");
  ASSERT_NE(score, nullptr);
  EXPECT_GT(p.Share(score->x0 / p.w, score->y0 / p.h, score->x1 / p.w, score->y1 / p.h, Bright), 0.01f)
      << "the score is drawn in the next font";
}

TEST_F(WindowTest, ADisplayThatDoesNotAnswerIsNamed) {
  const Result r = RunGame("--prefs " + prefs_ + " --frames 1", "-u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:59999");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("cannot open the display DISPLAY=:59999"), std::string::npos) << r.output;
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << "one line: " << r.output;
}

TEST_F(WindowTest, PlayWithoutADisplaySaysSoBeforeBuildingAnything) {
  // A cmake that only leaves a mark: the script must not get that far.
  const std::string bin = testing_support::TempPath("fakebin");
  const std::string mark = testing_support::TempPath("built");
  std::system(("mkdir -p " + bin).c_str());
  std::ofstream(bin + "/cmake") << "#!/bin/sh\ntouch " << mark << "\nexit 1\n";
  std::system(("chmod +x " + bin + "/cmake").c_str());
  const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER PATH=" + bin + ":$PATH " +
                          GYRO_SOURCE_DIR + "/scripts/play >/dev/null 2>&1";
  const int s = std::system(cmd.c_str());
  EXPECT_EQ(WIFEXITED(s) ? WEXITSTATUS(s) : -1, 1);
  EXPECT_FALSE(std::ifstream(mark).good()) << "scripts/play built before it looked for a display";
}

namespace {
// The SDL backend in this process, on the test's X server, with the game
// scene and a fixed time step; input arrives as events pushed into SDL's queue,
// so a press and its release can land between two frames.
struct SdlGame {
  platform::sdl::SdlBackend backend;
  std::unique_ptr<platform::Engine> engine;
  platform::Random random{3};
  platform::Preferences prefs;
  bool Open(std::string& error) {
    setenv("DISPLAY", Xvfb::Get().Display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    platform::sdl::WindowOptions o;
    o.fixedSize = false;  // the game gives the window its orientation's shape
    o.vsync = o.pacing = o.sound = false;
    if (!backend.Open(o, error)) return false;
    engine = std::make_unique<platform::Engine>(backend);
    backend.Attach(*engine);
    backend.SetFixedStep(1.0f / 60);
    engine->SetRandom(&random);
    engine->SetPreferences(&prefs);
    engine->GetTrace().OpenInMemory();
    game::Info::difficulty = 2;
    game::Info::control = 0;
    scenes::RegisterAll(*engine);
    engine->LoadScene(scenes::kGameScene);
    return true;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine->Frame();
  }
  static void Key(SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    SDL_PushEvent(&e);
  }
  // A mouse click at screen pixels (origin bottom left), down and up at once.
  void Click(platform::Vec2 at) {
    const int h = engine->GetScreen().height;
    for (bool down : {true, false}) {
      SDL_Event e{};
      e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
      e.button.x = static_cast<int>(at.x);
      e.button.y = h - static_cast<int>(at.y);
      SDL_PushEvent(&e);
    }
  }
  int Count(const std::string& what) const { return testing_support::Count(engine->GetTrace().Captured(), what); }
};
}  // namespace

// A menu left alone is not drawn again: the window goes on showing its last
// frame. Anything that changes what it shows draws again at once: a key that
// moves the focus, the window exposed, a copy of the frame asked for.
TEST_F(WindowTest, AStillMenuIsNotDrawnAgainUntilSomethingOnItChanges) {
  SdlGame g;
  std::string error;
  ASSERT_TRUE(g.Open(error)) << error;
  scenes::RunOptions still;
  still.effects = false;  // nothing in the menu moves on its own
  ASSERT_TRUE(scenes::ApplyRunOptions(*g.engine, still, error)) << error;
  g.engine->LoadScene(scenes::kMenuScene);
  const auto drawn = [&g](int frames) {
    int n = 0;
    for (int i = 0; i < frames; ++i) {
      g.engine->Frame();
      n += g.backend.Drew() ? 1 : 0;
    }
    return n;
  };
  EXPECT_GT(drawn(30), 0);
  EXPECT_EQ(drawn(60), 0) << "an idle menu draws nothing";
  SdlGame::Key(SDL_SCANCODE_DOWN, true);
  SdlGame::Key(SDL_SCANCODE_DOWN, false);
  EXPECT_GT(drawn(2), 0) << "the focus ring shows";
  EXPECT_EQ(drawn(30), 0);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_EXPOSED;
  SDL_PushEvent(&e);
  EXPECT_EQ(drawn(1), 1) << "exposed";
  EXPECT_EQ(drawn(5), 0);
  g.backend.CaptureNextFrame();
  EXPECT_EQ(drawn(1), 1) << "a copy wanted";
  std::vector<std::uint8_t> rgba;
  int w = 0, h = 0;
  ASSERT_TRUE(g.backend.TakeCapture(rgba, w, h));
  long lit = 0;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) lit += rgba[i] + rgba[i + 1] + rgba[i + 2] > 120 ? 1 : 0;
  EXPECT_GT(lit, static_cast<long>(w) * h / 50) << "the menu, not an empty buffer";
}

TEST_F(WindowTest, ArrowTapsBetweenTwoFramesTurnAndAQuickClickOnContinueDoesNotSteerTheNextRun) {
  SdlGame g;
  std::string error;
  ASSERT_TRUE(g.Open(error)) << error;
  g.Frames(5);
  // A turn lasts 0.2 s (12 frames): taps 20 frames apart are each a turn of their own.
  const int taps = 3;
  for (int i = 0; i < taps; ++i) {
    SdlGame::Key(SDL_SCANCODE_LEFT, true);
    SdlGame::Key(SDL_SCANCODE_LEFT, false);
    g.Frames(20);
  }
  EXPECT_EQ(g.Count("\"ev\":\"turn\""), taps) << g.engine->GetTrace().Captured();

  // Let the ball fall, the end screen fade in, then click Continue's centre
  // with a press and release between two frames.
  for (int i = 0; i < 2000 && !game::Controller::death; ++i) g.Frames(1);
  ASSERT_TRUE(game::Controller::death);
  g.Frames(90);
  platform::GameObject* button = g.engine->Find("Continue", true);
  ASSERT_NE(button, nullptr);
  platform::Vec2 mn, mx;
  ASSERT_TRUE(button->GetComponent<platform::Image>()->ScreenRect(mn, mx));
  for (const platform::Vec2 at : {(mn + mx) * 0.5f, platform::Vec2(mn.x + 10, (mn.y + mx.y) * 0.5f)}) {
    g.engine->GetTrace().ClearCaptured();
    g.Click(at);
    g.Frames(30);
    EXPECT_FALSE(game::Controller::death) << "Continue started a new run";
    EXPECT_EQ(g.Count("\"ev\":\"flip\""), 0) << g.engine->GetTrace().Captured();
    EXPECT_EQ(g.Count("\"ev\":\"turn\""), 0) << g.engine->GetTrace().Captured();
    // The next end screen, for the click on the button's left part.
    for (int i = 0; i < 3000 && !game::Controller::death; ++i) g.Frames(1);
    g.Frames(90);
    button = g.engine->Find("Continue", true);
    ASSERT_TRUE(button && button->GetComponent<platform::Image>()->ScreenRect(mn, mx));
  }
}

namespace {
// Relative luminance of an sRGB pixel, as contrast ratios use it.
double Luminance(const unsigned char* p) {
  double l[3];
  for (int k = 0; k < 3; ++k) {
    const double c = p[k] / 255.0;
    l[k] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  }
  return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
}

// The luminance of each pixel of the box [x0, x1) x [y0, y1), row by row.
std::vector<double> BoxLuminance(const Picture& p, int x0, int y0, int x1, int y1) {
  std::vector<double> lum;
  lum.reserve(static_cast<std::size_t>(x1 - x0) * static_cast<std::size_t>(y1 - y0));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) lum.push_back(Luminance(&p.px[(static_cast<std::size_t>(y) * p.w + x) * 3]));
  return lum;
}

// How far (in pixels, either axis) the nearest marked pixel of a w by h mask
// lies from (x, y), which may be outside it; 99 if none within `reach`. A
// mark touching (x, y) ends the search: its distance, 0 or 1, is returned as
// found, since a touching pixel is nobody's background.
int NearestMarked(const std::vector<char>& mark, int w, int h, int x, int y, int reach) {
  int nearest = 99;
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx) {
      const int X = x + dx, Y = y + dy;
      if (X < 0 || Y < 0 || X >= w || Y >= h || !mark[static_cast<std::size_t>(Y) * w + X]) continue;
      const int d = std::max(std::abs(dx), std::abs(dy));
      if (d <= 1) return d;
      nearest = std::min(nearest, d);
    }
  return nearest;
}

// The contrast of a light text with what lies right around its letters: the
// letters are the brightest pixels of its box, "around" the pixels 2 to 4
// pixels from them (past the anti-aliased edge). Our texts are light on dark,
// so the figure is the letters' median against the brightest tenth around them.
double LightTextContrast(const Picture& p, const Element& e, std::string& why) {
  const int x0 = std::max(0, static_cast<int>(e.x0)), x1 = std::min(p.w, static_cast<int>(e.x1));
  const int y0 = std::max(0, static_cast<int>(e.y0)), y1 = std::min(p.h, static_cast<int>(e.y1));
  const int w = x1 - x0, h = y1 - y0;
  if (w <= 4 || h <= 4) return why = "no box", 0;
  const std::vector<double> lum = BoxLuminance(p, x0, y0, x1, y1);
  std::vector<double> sorted = lum;
  std::sort(sorted.begin(), sorted.end());
  const double top = sorted[sorted.size() * 995 / 1000];
  // Letters: within a little of the brightest; their stroke interiors.
  std::vector<char> fill(lum.size());
  std::vector<double> letters;
  for (std::size_t i = 0; i < lum.size(); ++i)
    if (lum[i] >= top * 0.7) {
      fill[i] = 1;
      letters.push_back(lum[i]);
    }
  std::vector<double> around;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      const int nearest = fill[i] ? 0 : NearestMarked(fill, w, h, x, y, 4);
      if (nearest >= 2 && nearest <= 4) around.push_back(lum[i]);
    }
  if (letters.size() < 20 || around.empty()) return why = "no letters found", 0;
  std::sort(letters.begin(), letters.end());
  std::sort(around.begin(), around.end());
  const double l = letters[letters.size() / 2], b = around[around.size() * 9 / 10];
  why = "letters " + std::to_string(l) + " around " + std::to_string(b);
  return (l + 0.05) / (b + 0.05);
}
}  // namespace

// What a player sees at three screen shapes, early, later and much later in
// a run the autoplayer steers, and on the end screen: every element inside
// the window, every text readable over whatever is behind it.
TEST_F(WindowTest, AtEveryShapeTheInterfaceStaysInsideAndItsTextKeepsItsContrast) {
  const std::string script = testing_support::TempPath("die.txt");
  std::ofstream(script) << "wait 400\n";
  const Story story = Trace("--scene game --seed 3 --difficulty 2 --control 0 --dt 0.016666668 --script " + script);
  ASSERT_GT(story.death, 60);
  struct Shot {
    std::string run;
    long long frame;
  };
  const Shot shots[] = {{"--bot --seed 5", 1},
                        {"--bot --seed 5", 400},
                        {"--bot --seed 5", 1500},
                        {"--script " + script + " --seed 3", story.death + 90}};
  for (const char* size : {"540x960", "1280x720", "2400x1080"}) {
    for (const Shot& s : shots) {
      const std::string png = testing_support::TempPath("shot.png"), ui = testing_support::TempPath("ui.txt");
      const Result r = RunGame(s.run + " --scene game --difficulty 2 --control 0 --dt 0.016666668 --prefs " + prefs_ +
                                   " --size " + size + " --no-vsync --mute --frames " + std::to_string(s.frame) +
                                   " --screenshot " + png + " --dump-ui " + ui,
                               Shown());
      ASSERT_EQ(r.status, 0) << r.output;
      Picture p;
      ASSERT_TRUE(p.Load(png));
      const std::string where = std::string(size) + " " + s.run + " frame " + std::to_string(s.frame);
      const std::vector<Element> elements = ReadElements(ui);
      ASSERT_FALSE(elements.empty()) << where;
      for (const Element& e : elements) {
        EXPECT_GE(e.x0, -0.01f) << where << " " << e.name;
        EXPECT_GE(e.y0, -0.01f) << where << " " << e.name;
        EXPECT_LE(e.x1, p.w + 0.01f) << where << " " << e.name;
        EXPECT_LE(e.y1, p.h + 0.01f) << where << " " << e.name;
        if (e.kind != "text" || e.text.empty() || e.alpha < 0.99f) continue;
        std::string why;
        EXPECT_GE(LightTextContrast(p, e, why), 4.5) << where << " " << e.name << " \"" << e.text << "\": " << why;
      }
    }
  }
}

TEST_F(WindowTest, FullScreenKeepsAFixedShapeWithBarsAndAHiddenWindowStopsTheFrames) {
  SdlGame g;
  std::string error;
  ASSERT_TRUE(g.Open(error)) << error;
  g.engine->SetOrientation(1);  // portrait, as the menu applies the player's option
  g.Frames(5);
  const int w = g.backend.DrawableWidth(), h = g.backend.DrawableHeight();
  ASSERT_EQ(w * 16, h * 9);
  // F11: the whole screen. Xvfb has no window manager to make the window
  // cover the screen, so the bars are shown by giving the window another
  // shape, as a window manager might: the fixed orientation keeps 9:16.
  SdlGame::Key(SDL_SCANCODE_F11, true);
  g.Frames(2);
  ASSERT_TRUE(g.backend.Fullscreen());
  SDL_Event alt{};
  alt.type = SDL_KEYDOWN;
  alt.key.keysym.scancode = SDL_SCANCODE_RETURN;
  alt.key.keysym.sym = SDLK_RETURN;
  alt.key.keysym.mod = KMOD_LALT;
  SDL_PushEvent(&alt);  // Alt+Enter: back to the window
  g.Frames(2);
  ASSERT_FALSE(g.backend.Fullscreen());
  g.backend.ResizeWindow(1600, 1000);
  g.Frames(10);
  const platform::Screen& s = g.engine->GetScreen();
  EXPECT_EQ(s.height, 1000) << "the frame takes the window's height";
  EXPECT_NEAR(static_cast<float>(s.width) / static_cast<float>(s.height), 9.0f / 16.0f, 0.01f);
  g.backend.CaptureNextFrame();
  g.Frames(1);
  std::vector<std::uint8_t> rgba;
  int cw = 0, ch = 0;
  ASSERT_TRUE(g.backend.TakeCapture(rgba, cw, ch));
  ASSERT_EQ(cw, 1600) << "the whole window, bars included";
  auto pixel = [&](int x, int y) { return &rgba[(static_cast<std::size_t>(y) * cw + x) * 4]; };
  for (int x : {5, cw - 5}) {
    const std::uint8_t* p = pixel(x, ch / 2);
    EXPECT_EQ(p[0] + p[1] + p[2], 0) << "black bar at x " << x;
  }
  int drawn = 0, total = 0;
  for (int y = 0; y < ch; y += 8)
    for (int x = cw / 2 - s.width / 3; x < cw / 2 + s.width / 3; x += 8, ++total) {
      const std::uint8_t* p = pixel(x, y);
      drawn += p[0] + p[1] + p[2] > 20;
    }
  EXPECT_GT(drawn, total / 2) << "the tube in the middle";
  g.backend.ResizeWindow(w, h);
  g.Frames(5);
  EXPECT_EQ(g.engine->GetScreen().width, w);
  EXPECT_EQ(g.engine->GetScreen().height, h);

  // Hidden: the next frame waits until the window shows again, then the run goes on.
  const long long before = g.engine->GetTime().frameCount;
  SDL_Event hide{};
  hide.type = SDL_WINDOWEVENT;
  hide.window.event = SDL_WINDOWEVENT_HIDDEN;
  SDL_PushEvent(&hide);
  g.Frames(1);
  // The window stays hidden for a while (the sleep is how long), and the
  // frame may end only after it shows again: not by the clock, by the order.
  std::atomic<bool> shown{false};
  std::thread show([&shown] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    shown = true;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_SHOWN;
    SDL_PushEvent(&e);
  });
  g.Frames(1);
  const bool waited = shown;
  show.join();
  EXPECT_TRUE(waited) << "the frame ended while the window was still hidden";
  EXPECT_EQ(g.engine->GetTime().frameCount, before + 2);
  EXPECT_EQ(g.engine->GetTime().timeScale, 1.0f) << "the game's own pause is left alone";
}

TEST_F(WindowTest, TheFirstRunHintLeavesTheRunAsItIs) {
  // The same seed and input with the hint (a fresh store) and without it
  // (seen before), each in a process of its own.
  const std::string dir = testing_support::TempPath("hint");
  const std::string script = dir + ".txt";
  std::ofstream(script) << "wait 30\ntouch 0.1 0.5 5\nwait 40\ntouch 0.5 0.5 5\nwait 100\ntouch 0.9 0.5 5\n";
  std::ofstream(dir + "-seen.json") << "{\"HintShown\": 1}";
  std::string traces[2];
  for (int seen = 0; seen < 2; ++seen) {
    const std::string trace = dir + std::to_string(seen) + ".jsonl";
    const std::string cmd = std::string(GYROTUBE_SIM_BIN) + " --scene game --script " + script +
                            " --seed 3 --frames 400 --prefs " + dir + (seen ? "-seen.json" : "-fresh.json") +
                            " --trace " + trace + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(trace);
    std::string line;
    while (std::getline(in, line))
      if (line.find("\"ev\":\"prefs\"") == std::string::npos) traces[seen] += line + "\n";
  }
  EXPECT_NE(traces[0].find("\"ev\":\"turn\""), std::string::npos) << traces[0];
  EXPECT_EQ(traces[0], traces[1]);
  std::ifstream fresh(dir + "-fresh.json");
  const std::string stored((std::istreambuf_iterator<char>(fresh)), {});
  EXPECT_NE(stored.find("\"HintShown\": 1"), std::string::npos) << stored;
}

namespace {

// Pixels where two pictures of the same frame differ, as a share of a rectangle.
float Differ(const Picture& a, const Picture& b, float fx0, float fy0, float fx1, float fy1) {
  if (a.w != b.w || a.h != b.h) return 1;
  const int x0 = static_cast<int>(fx0 * a.w), x1 = static_cast<int>(fx1 * a.w);
  const int y0 = static_cast<int>(fy0 * a.h), y1 = static_cast<int>(fy1 * a.h);
  long hit = 0, n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x, ++n) {
      const std::size_t i = (static_cast<std::size_t>(y) * a.w + x) * 3;
      int d = 0;
      for (int k = 0; k < 3; ++k) d += std::abs(a.px[i + k] - b.px[i + k]);
      if (d > 60) ++hit;
    }
  return n ? static_cast<float>(hit) / static_cast<float>(n) : 0;
}

// Of the pixels that differ, the share that is a symbol's white face or black
// rim in `on`: what tells them apart without any colour.
float SymbolLike(const Picture& on, const Picture& off) {
  long hit = 0, n = 0;
  for (std::size_t i = 0; i + 2 < on.px.size(); i += 3) {
    int d = 0;
    for (int k = 0; k < 3; ++k) d += std::abs(on.px[i + k] - off.px[i + k]);
    if (d <= 60) continue;
    ++n;
    const int r = on.px[i], g = on.px[i + 1], b = on.px[i + 2];
    if (Bright(r, g, b) || Dark(r, g, b)) ++hit;
  }
  return n ? static_cast<float>(hit) / static_cast<float>(n) : 0;
}

}  // namespace

TEST_F(WindowTest, SymbolsShowOnTheGateTheDyedBallAndThePaintedRingsUnlessTurnedOff) {
  // The autoplayer on medium: at frame 300 a blue gate comes up while the
  // ball is still white and no ring is painted; by frame 560 the ball holds
  // a vermillion and a blue unit; at frame 1170 the painted rings of the
  // next target and its finish ring lie ahead.
  const std::string run = "--scene game --seed 3 --difficulty 1 --bot --dt 0.016666668";
  const std::string off = testing_support::TempPath("off.json");
  std::ofstream(off) << "{\"SymbolsOff\": 1}";
  auto shot = [&](long long frame, const std::string& prefs) {
    prefs_ = prefs;
    return Frame(run, frame);
  };
  const std::string on = testing_support::TempPath("on.json");
  std::ofstream(on) << "{}";

  const Picture gateOn = shot(300, on), gateOff = shot(300, off);
  EXPECT_GT(Differ(gateOn, gateOff, 0, 0, 1, 1), 0.001f) << "the gate's symbol";
  EXPECT_GT(SymbolLike(gateOn, gateOff), 0.7f);

  const Picture ballOn = shot(560, on), ballOff = shot(560, off);
  // Over the ball, upright: a triangle and a bar.
  EXPECT_GT(Differ(ballOn, ballOff, 0.36f, 0.48f, 0.64f, 0.56f), 0.08f) << "the ball's symbols";
  EXPECT_GT(ballOn.Share(0.36f, 0.48f, 0.64f, 0.56f, Bright), 0.05f);
  EXPECT_LT(ballOff.Share(0.36f, 0.48f, 0.64f, 0.56f, Bright), 0.01f);

  const Picture ringsOn = shot(1170, on), ringsOff = shot(1170, off);
  EXPECT_GT(Differ(ringsOn, ringsOff, 0, 0.1f, 1, 0.35f), 0.02f) << "the painted rings' symbols";
  EXPECT_GT(SymbolLike(ringsOn, ringsOff), 0.7f);
}

// The scene drawn at half the size and scaled up fills the frame as the full
// one does, and the interface is drawn over it at full size: the score's
// letters are the same pixels, as sharp, whichever way the edges are smoothed.
TEST_F(WindowTest, ASmallerSceneIsScaledUpToTheFrameAndTheTextStaysSharp) {
  for (const std::string options : {"--msaa 0 --smoothing off", "--msaa 0 --smoothing on", "--msaa 4"}) {
    const std::string run = "--scene game --seed 3 --difficulty 2 --control 0 --dt 0.016666668 " + options;
    std::vector<Element> es;
    const Picture full = Frame(run + " --scene-scale 1", 60, &es);
    const Picture half = Frame(run + " --scene-scale 0.5", 60);
    ASSERT_EQ(full.w, half.w);
    const Element* glyphs = nullptr;
    for (const Element& e : es)
      if (e.name == "scoreText" && e.kind == "glyphs") glyphs = &e;
    ASSERT_NE(glyphs, nullptr) << options;
    const Area a = Of(*glyphs, full);
    EXPECT_LT(Differ(full, half, a.x0, a.y0, a.x1, a.y1), 0.02f) << options << ": the score's letters";
    std::string why;
    EXPECT_GT(LightTextContrast(half, *glyphs, why), 0.9 * LightTextContrast(full, *glyphs, why)) << options << why;
    // Edges soften, but the picture is the same one, across the whole frame.
    const float changed = Differ(full, half, 0, 0, 1, 1);
    EXPECT_GT(changed, 0.002f) << options << ": drawn smaller at all";
    EXPECT_LT(changed, 0.15f) << options;
    for (const Area q :
         {Area{0, 0.15f, 0.5f, 0.55f}, Area{0.5f, 0.15f, 1, 0.55f}, Area{0, 0.55f, 0.5f, 1}, Area{0.5f, 0.55f, 1, 1}}) {
      const auto m = full.Mean(q.x0, q.y0, q.x1, q.y1), n = half.Mean(q.x0, q.y0, q.x1, q.y1);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(m[k], n[k], 0.03f) << options << " quarter " << q.x0 << "," << q.y0;
    }
    EXPECT_GT(half.Share(kBallX0, kBallY0, kBallX1, kBallY1, Bright), 0.6f) << options << ": the ball";
  }
}

// A gate's flash and burst are drawn with the scene, at its resolution: over
// a scene drawn at half the size they tint the frame as they do over the full
// one, across every quarter, and not only the quarter a wrong viewport leaves.
TEST_F(WindowTest, AGatesFlashOverASmallerSceneTintsTheFrameAsOverTheFullOne) {
  // The autoplayer's run dyes the ball at frame 280: three frames into the flash.
  const std::string run =
      "--scene game --seed 3 --difficulty 2 --control 0 --bot --dt 0.016666668 --msaa 0 --smoothing off";
  const Picture fullOn = Frame(run + " --scene-scale 1", 284),
                fullOff = Frame(run + " --effects off --scene-scale 1", 284);
  const Picture halfOn = Frame(run + " --scene-scale 0.5", 284),
                halfOff = Frame(run + " --effects off --scene-scale 0.5", 284);
  const auto tint = [](const Picture& on, const Picture& off, const Area& q) {
    const auto a = on.Mean(q.x0, q.y0, q.x1, q.y1), b = off.Mean(q.x0, q.y0, q.x1, q.y1);
    return std::array<float, 3>{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  };
  for (const Area q :
       {Area{0, 0, 0.5f, 0.5f}, Area{0.5f, 0, 1, 0.5f}, Area{0, 0.5f, 0.5f, 1}, Area{0.5f, 0.5f, 1, 1}}) {
    const auto full = tint(fullOn, fullOff, q), half = tint(halfOn, halfOff, q);
    EXPECT_GT(std::max({std::abs(full[0]), std::abs(full[1]), std::abs(full[2])}), 0.02f)
        << "a flash at all, quarter " << q.x0 << "," << q.y0;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(full[k], half[k], 0.02f) << "quarter " << q.x0 << "," << q.y0;
  }
}

// A one-sided mesh loses only the faces turned away from the camera, whichever
// way its placement turns or mirrors it, and a closed one draws the picture
// it draws from both sides.
TEST_F(WindowTest, OneSidedMeshesSkipOnlyTheFacesTurnedAway) {
  setenv("DISPLAY", Xvfb::Get().Display().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  platform::sdl::SdlBackend backend;
  platform::sdl::WindowOptions o;
  o.width = 160;
  o.height = 120;
  o.fixedSize = true;
  o.vsync = o.pacing = o.sound = false;
  o.sceneScale = 1;
  std::string error;
  ASSERT_TRUE(backend.Open(o, error)) << error;
  platform::Engine engine(backend);
  backend.Attach(engine);
  backend.SetFixedStep(0.02f);
  engine.CreateObject("Camera").AddComponent<platform::Camera>();
  platform::GameObject& object = engine.CreateObject("Shape");
  object.transform().localPosition = {0, 0, 3};
  auto& renderer = object.AddComponent<platform::MeshRenderer>();
  auto white = platform::MakeMaterial("white", platform::kWhite);
  white->unlit = true;
  renderer.SetSharedMaterial(white);
  std::vector<std::uint8_t> rgba;
  int w = 0, h = 0;
  const auto draw = [&] {
    backend.CaptureNextFrame();
    engine.Frame();
    EXPECT_TRUE(backend.TakeCapture(rgba, w, h));
    return rgba;
  };
  const auto centreLit = [&] { return draw()[(static_cast<std::size_t>(h / 2) * w + w / 2) * 4] > 200; };

  // A square wound counter-clockwise seen from -z, where the camera is.
  auto square = std::make_shared<platform::Mesh>();
  square->positions = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
  square->normals.assign(4, {0, 0, -1});
  square->indices = {0, 1, 2, 0, 2, 3};
  square->oneSided = true;
  auto twoSided = std::make_shared<platform::Mesh>(*square);
  twoSided->oneSided = false;
  struct Case {
    const char* what;
    platform::MeshPtr mesh;
    float turn;  // degrees about y
    platform::Vec3 scale;
    bool drawn;
  };
  const Case cases[] = {
      {"facing the camera", square, 0, {1, 1, 1}, true},
      {"turned away", square, 180, {1, 1, 1}, false},
      // A mirror turns the side the winding calls outside with it.
      {"mirrored across, still facing the camera", square, 0, {-1, 1, 1}, true},
      {"turned away, mirrored across", square, 180, {-1, 1, 1}, false},
      {"mirrored through its own plane to face away", square, 0, {1, 1, -1}, false},
      {"turned away, drawn from both sides", twoSided, 180, {1, 1, 1}, true},
  };
  for (const Case& c : cases) {
    renderer.mesh = c.mesh;
    object.transform().SetLocalEulerAngles({0, c.turn, 0});
    object.transform().localScale = c.scale;
    EXPECT_EQ(centreLit(), c.drawn) << c.what;
  }

  // A lit, closed ball: the same picture either way.
  object.transform().SetLocalEulerAngles({20, 30, 0});
  object.transform().localScale = {1, 1, 1};
  white->unlit = false;
  for (const platform::MeshPtr& ball :
       {scenes::art::IcoSphere(1, 2, true, [](platform::Vec3) { return platform::kWhite; }),
        scenes::art::LatLongSphere(1, 12, 24, 1, [](int r, int s) {
          const float v = (r + s) % 2 ? 0.5f : 1.0f;
          return platform::Color{v, v, v, 1};
        })}) {
    ASSERT_TRUE(ball->oneSided) << ball->name;
    renderer.mesh = ball;
    const std::vector<std::uint8_t> one = draw();
    auto both = std::make_shared<platform::Mesh>(*ball);
    both->oneSided = false;
    renderer.mesh = both;
    const std::vector<std::uint8_t> two = draw();
    int lit = 0, differ = 0;
    for (std::size_t i = 0; i + 3 < one.size(); i += 4) {
      lit += one[i] > 20 ? 1 : 0;
      differ += one[i] != two[i] || one[i + 1] != two[i + 1] || one[i + 2] != two[i + 2] ? 1 : 0;
    }
    EXPECT_GT(lit, 1000) << ball->name;
    // At most a pixel or so on the rim, where a face turned away meets the
    // nearer one at the same depth and, drawn later, took the pixel.
    EXPECT_LE(differ, lit / 500) << ball->name;
  }
}

// The interface's pictures are drawn by a program of their own, made on the
// first frame that shows one: a frame of shapes and text makes none, and
// shapes drawn after a picture are still drawn as shapes.
TEST_F(WindowTest, ThePictureProgramIsMadeWhenAPictureFirstShows) {
  setenv("DISPLAY", Xvfb::Get().Display().c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  platform::sdl::SdlBackend backend;
  platform::sdl::WindowOptions o;
  o.width = 160;
  o.height = 120;
  o.fixedSize = true;
  o.vsync = o.pacing = o.sound = false;
  o.sceneScale = 1;
  std::string error;
  ASSERT_TRUE(backend.Open(o, error)) << error;
  platform::Engine engine(backend);
  backend.Attach(engine);
  backend.SetFixedStep(0.02f);
  platform::GameObject& canvas = engine.CreateObject("Canvas");
  canvas.AddComponent<platform::Canvas>();
  canvas.AddComponent<platform::CanvasScaler>().referenceResolution = {160, 120};
  const auto add = [&](const char* name, float x, platform::Color c) -> platform::GameObject& {
    platform::GameObject& e = engine.CreateObject(name, &canvas.transform());
    e.transform().localPosition = {x, 0, 0};
    auto& image = e.AddComponent<platform::Image>();
    image.size = {40, 40};
    image.color = c;
    return e;
  };
  add("left", -50, {1, 0, 0, 1});
  platform::GameObject& middle = add("middle", 0, platform::kWhite);
  add("right", 50, {0, 0, 1, 1});
  auto green = std::make_shared<platform::Sprite>();
  green->width = green->height = 2;
  for (int i = 0; i < 4; ++i) green->pixels.insert(green->pixels.end(), {0, 255, 0, 255});
  middle.GetComponent<platform::Image>()->sprite = green;
  std::vector<std::uint8_t> rgba;
  int w = 0, h = 0;
  // The colour at x on the middle row, as "rgb" of 0s and 1s.
  const auto at = [&](int x) {
    std::string c;
    for (int k = 0; k < 3; ++k) c += rgba[(static_cast<std::size_t>(h / 2) * w + x) * 4 + k] > 128 ? '1' : '0';
    return c;
  };
  const auto draw = [&] {
    backend.CaptureNextFrame();
    engine.Frame();
    EXPECT_TRUE(backend.TakeCapture(rgba, w, h));
    return backend.GetRenderer().Stats().programsLinked;
  };
  middle.SetActive(false);
  EXPECT_EQ(draw(), 0) << "no picture, no picture program";
  EXPECT_EQ(at(30), "100");
  EXPECT_EQ(at(130), "001");
  middle.SetActive(true);
  EXPECT_EQ(draw(), 1) << "made when the first picture shows";
  EXPECT_EQ(at(30), "100");
  EXPECT_EQ(at(80), "010") << "the picture's own pixels";
  EXPECT_EQ(at(130), "001") << "a shape after the picture";
  EXPECT_EQ(draw(), 0) << "made once";
  EXPECT_EQ(at(80), "010");
}

TEST_F(WindowTest, AGamepadPluggedInDuringTheRunSteersThroughSdlsGameController) {
  // The script's pad is a virtual SDL device: plugged in, held, pulled out and
  // plugged in again, it arrives as SDL's own game controller events.
  const std::string script = testing_support::TempPath("pad.txt");
  // All before frame 131, where the ball left in its lane meets a hole.
  std::ofstream(script) << "wait 20\npad plug\nwait 5\npad hold left 3\nwait 15\npad hold right 3\nwait 15\n"
                           "pad unplug\nwait 5\npad hold left 3\nwait 10\npad plug\nwait 5\npad hold a 3\nwait 40\n";
  const std::string trace = testing_support::TempPath("pad.jsonl");
  const Result r =
      RunGame("--prefs " + prefs_ + " --scene game --seed 3 --difficulty 0 --size 540x960 --no-vsync --mute --script " +
                  script + " --trace " + trace,
              Shown());
  ASSERT_EQ(r.status, 0) << r.output;
  std::ifstream f(trace);
  std::string line, moves;
  while (std::getline(f, line)) {
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded()) continue;
    if (j["ev"] == "turn") moves += j["dir"] == -1 ? "L" : "R";
    if (j["ev"] == "flip") moves += "F";
  }
  EXPECT_EQ(moves, "LRF") << "the pad held while pulled out does nothing";
}
#ifdef GYRO_SCORES_BINARY
// Registering on the real score service in the window: the account window
// with the typed name, the board that opens on the answer, and a name that
// someone else already holds.
TEST_F(WindowTest, TheAccountWindowTheBoardAndANameInUseShowOnScreen) {
  setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  const std::string folder = std::filesystem::path(testing_support::TempPath("ca")).parent_path().string();
  const testing_support::Authority authority(folder, "WindowTestCA", "IP:127.0.0.1");
  testing_support::ScoreService service(authority);
  const std::string env = ServiceShown(folder, service, authority);
  // Past the option windows of a first start, to the account window.
  const std::string toAccount =
      "wait 3\nescape\nwait 2\nescape\nwait 2\nescape\nwait 3\nclick HighscoreShow\nawait window Account 50\n";
  auto shot = [&](const std::string& prefs, const std::string& script, std::vector<Element>& ui) {
    const std::string file = testing_support::TempPath("account.txt");
    const std::string png = testing_support::TempPath("account.png");
    const std::string dump = testing_support::TempPath("account-ui.txt");
    std::ofstream(file) << script << "wait 400\n";
    const Result r = RunGame("--prefs " + prefs + " --size 540x960 --no-vsync --mute --frames 300 --script " + file +
                                 " --screenshot " + png + " --dump-ui " + dump,
                             env);
    EXPECT_EQ(r.status, 0) << r.output;
    Picture p;
    EXPECT_TRUE(p.Load(png)) << r.output;
    ui = ReadElements(dump);
    return p;
  };
  // Text of any of the menu's colours on its dark panels.
  const auto lit = [](int r, int g, int b) { return std::max({r, g, b}) > 170 && r + g + b > 350; };
  auto drawn = [&](const Picture& p, const Element* e) {
    return e != nullptr && p.Share(e->x0 / p.w, e->y0 / p.h, e->x1 / p.w, e->y1 / p.h, lit) > 0.003f;
  };

  std::vector<Element> ui;
  Picture account = shot(prefs_, toAccount + "type inputName Ann Lee?\n", ui);
  const Element* typed = nullptr;
  for (const Element& e : ui)
    if (e.name == "Text" && e.text == "Ann Lee") typed = &e;  // the question mark is gone
  EXPECT_TRUE(drawn(account, typed)) << "the typed name";
  EXPECT_TRUE(drawn(account, Named(ui, "AccountConnectTry")));

  Picture board =
      shot(prefs_, toAccount + "type inputName Ann Lee\nclick AccountConnectTry\nawait window Highscore 600\n", ui);
  ASSERT_NE(Named(ui, "textHighscoreName"), nullptr) << service.Log();
  EXPECT_EQ(Named(ui, "textHighscoreName")->text, "1. Ann Lee\\n\\n");
  EXPECT_EQ(Named(ui, "textHighscoreScore")->text, "\\n0\\n\\n");
  EXPECT_EQ(Named(ui, "textPlace")->text, "Place: 1");
  for (const char* name : {"textHighscoreName", "textHighscoreScore", "textPlace"})
    EXPECT_TRUE(drawn(board, Named(ui, name))) << name;
  // The row: the name and its score at one height.
  const Element* names = Named(ui, "textHighscoreName");
  const Element* scores = Named(ui, "textHighscoreScore");
  const auto rowOf = [&](const Element* e) {
    for (int y = static_cast<int>(e->y0); y < static_cast<int>(e->y1); ++y)
      if (board.Share(e->x0 / board.w, y / static_cast<float>(board.h), e->x1 / board.w,
                      (y + 1) / static_cast<float>(board.h), lit) > 0.02f)
        return y;
    return -1;
  };
  EXPECT_GE(rowOf(names), 0);
  EXPECT_NEAR(rowOf(names), rowOf(scores), 3) << "rank and name in line with the score";

  Picture taken = shot(
      testing_support::TempPath("other.json"),
      toAccount + "type inputName ANN LEE\nclick AccountConnectTry\nawait message \"Name already in use\" 600\n", ui);
  ASSERT_NE(Named(ui, "communique"), nullptr);
  EXPECT_EQ(Named(ui, "communique")->text, "Name already in use");
  EXPECT_TRUE(drawn(taken, Named(ui, "communique")));
}

// A player with a gamepad and nothing else: through the first start's option
// windows, to the account window, a name typed on the keys on screen, and the
// account made on the real score service, the pad's buttons the only input.
TEST_F(WindowTest, AGamepadAloneTypesANameAndCreatesTheAccount) {
  setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  const std::string folder = std::filesystem::path(testing_support::TempPath("ca")).parent_path().string();
  const testing_support::Authority authority(folder, "WindowTestCA", "IP:127.0.0.1");
  testing_support::ScoreService service(authority);
  const std::string env = ServiceShown(folder, service, authority);
  std::string script = "wait 3\npad plug\nwait 3\n";
  const auto press = [&](const std::string& button, int times = 1) {
    for (int i = 0; i < times; ++i) script += "pad press " + button + "\nwait 2\n";
  };
  press("b", 3);     // back from the three option windows to the main one
  press("down");     // the ring shows on Play
  press("down", 3);  // down the grid to "High scores"
  press("a");        // no account yet: the account window
  script += "await window Account 50\n";
  press("down");   // the ring shows on "Create account", where Xvfb's pointer rests
  press("up");     // the name field
  press("right");  // "Keys" beside it
  press("a");      // the keys on screen, the focus on "a"
  script += "await window Keys 50\n";
  // The window changed under the resting pointer, which hides the ring: the
  // first press shows it again on "a".
  press("down", 6);  // down the first column of keys to the shift key
  press("a");
  press("up", 5);  // back up to "A"
  press("a");
  press("down");
  press("right", 5);  // to "n"
  press("a", 2);
  press("down", 4);  // to the bottom row, under "n": erase
  press("right");    // done
  press("a");        // ends the edit, back to the account window, the ring on "Create account"
  press("a");
  script += "await window Highscore 600\nwait 5\n";
  const std::string file = testing_support::TempPath("pad.txt");
  std::ofstream(file) << script;
  const std::string png = testing_support::TempPath("pad.png");
  const std::string dump = testing_support::TempPath("pad-ui.txt");
  const Result r = RunGame("--prefs " + prefs_ + " --size 540x960 --no-vsync --mute --frames 400 --script " + file +
                               " --screenshot " + png + " --dump-ui " + dump,
                           env);
  EXPECT_EQ(r.status, 0) << r.output;
  const std::vector<Element> ui = ReadElements(dump);
  ASSERT_NE(Named(ui, "textHighscoreName"), nullptr) << r.output << service.Log();
  EXPECT_EQ(Named(ui, "textHighscoreName")->text, "1. Ann\\n\\n");
  std::ifstream stored(prefs_);
  const auto prefs = nlohmann::json::parse(stored, nullptr, false);
  ASSERT_FALSE(prefs.is_discarded());
  EXPECT_EQ(prefs.value("Username", ""), "Ann");
}

// GET of `path` from the service over HTTPS (its certificate checked
// against `caFile`), the whole answer with its header; empty when it failed.
std::string HttpsGet(int port, const std::string& path, const std::string& caFile) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (!context) return {};
  SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr);
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  BIO* bio = BIO_new_ssl_connect(context);
  std::string out;
  SSL* ssl = nullptr;
  if (bio) {
    BIO_get_ssl(bio, &ssl);
    BIO_set_conn_hostname(bio, ("127.0.0.1:" + std::to_string(port)).c_str());
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (BIO_do_connect(bio) == 1 && BIO_do_handshake(bio) == 1 &&
        BIO_write(bio, request.data(), static_cast<int>(request.size())) == static_cast<int>(request.size())) {
      char buffer[4096];
      for (int n; (n = BIO_read(bio, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    }
    BIO_free_all(bio);
  }
  SSL_CTX_free(context);
  return out;
}

// A player who registered in the window plays a run; the game posts the
// run's record quietly and the real service proves it by replaying it (the
// deltas are the window's measured ones) with gyrotube-sim.
TEST_F(WindowTest, AWindowRunIsPostedAndProvedByTheService) {
  setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  const std::string folder = std::filesystem::path(testing_support::TempPath("ca")).parent_path().string();
  const testing_support::Authority authority(folder, "WindowRecordCA", "IP:127.0.0.1");
  auto slurp = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const std::string backend : {"sqlite", "postgresql"}) {
    SCOPED_TRACE(backend);
    // A sanitized worker needs its address space unbounded.
    std::vector<std::string> extra{"--verify-program", GYROTUBE_SIM_BIN, "--verify-memory-mb", "0"};
    const std::string pgState = folder + "/pg-" + backend,
                      pgScript = std::string(GYRO_SOURCE_DIR) + "/server/tests/pg.sh";
    if (backend == "postgresql") {
      ASSERT_EQ(std::system(("bash " + pgScript + " start " + pgState + " >/dev/null").c_str()), 0);
      extra.insert(extra.end(), {"--backend", "postgresql", "--pg", slurp(pgState + "/conninfo")});
      while (!extra.back().empty() && extra.back().back() == '\n') extra.back().pop_back();
    }
    struct StopPg {
      std::string command;
      ~StopPg() {
        if (!command.empty()) std::system(command.c_str());
      }
    } stopPg{backend == "postgresql" ? "bash " + pgScript + " stop " + pgState : ""};
    testing_support::ScoreService service(authority, extra);
    const std::string env = ServiceShown(folder, service, authority);
    const std::string prefs = testing_support::TempPath("preferences.json");
    std::ofstream(prefs) << "{\"HintShown\": 1}";
    const std::string script = testing_support::TempPath("register.txt");
    std::ofstream(script) << "wait 3\nescape\nwait 2\nescape\nwait 2\nescape\nwait 3\nclick HighscoreShow\n"
                             "await window Account 50\ntype inputName Win Run\nclick AccountConnectTry\n"
                             "await window Highscore 600\n";
    Result r = RunGame("--prefs " + prefs + " --size 540x960 --no-vsync --mute --script " + script, env);
    ASSERT_EQ(r.status, 0) << r.output << service.Log();
    ASSERT_NE(slurp(prefs).find("\"UserId\""), std::string::npos) << slurp(prefs);

    // Nobody steers: the ball falls at the first hole, at the window's own pace.
    const std::string record = testing_support::TempPath("window.rec");
    r = RunGame("--prefs " + prefs + " --scene game --size 540x960 --no-vsync --mute --frames 900 --record " + record,
                env);
    ASSERT_EQ(r.status, 0) << r.output;
    platform::RunRecord run;
    std::string error;
    ASSERT_TRUE(platform::DecodeRecord(slurp(record), run, error)) << error;
    ASSERT_GE(run.deathFrame, 0);
    EXPECT_EQ(run.screenWidth, 540);
    // A record the run could not send before the window closed goes at the next start.
    const std::string proved = "\"event\":\"verified\",\"difficulty\":" + std::to_string(run.difficulty) +
                               ",\"score\":" + std::to_string(run.score) + ",";
    for (int start = 0; start < 10 && service.Log().find(proved) == std::string::npos; ++start)
      RunGame("--prefs " + prefs + " --size 540x960 --no-vsync --mute --frames 200", env);
    EXPECT_NE(service.Log().find(proved), std::string::npos) << service.Log();
    EXPECT_EQ(service.Log().find("verify-refused"), std::string::npos) << service.Log();
    // And on the board page, marked (the page is made at most once a second).
    const std::string line =
        "<span class=n>Win Run</span> <span class=s>" + std::to_string(run.score) + "</span> <abbr class=v";
    std::string page;
    for (int i = 0; i < 50 && page.find(line) == std::string::npos; ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      page = HttpsGet(service.port, "/board", authority.caFile);
    }
    EXPECT_NE(page.find(line), std::string::npos) << page;
  }
}
#endif

namespace {

// The contrast of a text with what is behind it, read off the picture: the
// glyphs are the pixels of the box furthest from its middle luminance, what
// is behind them the pixels 2 to 4 pixels away from any glyph (past their
// smoothed edge), taken at their closest to the glyphs (the 90th percentile
// that way), so a busy scene behind counts at its worst.
double TextContrast(const Picture& pic, const Element& e) {
  const int x0 = std::max(0, static_cast<int>(e.x0)), x1 = std::min(pic.w, static_cast<int>(e.x1));
  const int y0 = std::max(0, static_cast<int>(e.y0)), y1 = std::min(pic.h, static_cast<int>(e.y1));
  if (x1 <= x0 || y1 <= y0) return 0;
  const std::vector<double> inside = BoxLuminance(pic, x0, y0, x1, y1);
  std::vector<double> sorted = inside;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  const bool light = sorted.back() - median > median - sorted.front();
  const double glyph = light ? sorted[sorted.size() * 995 / 1000] : sorted[sorted.size() * 5 / 1000];
  const double cut = median + 0.7 * (glyph - median);
  std::vector<char> isGlyph(inside.size());
  for (std::size_t i = 0; i < inside.size(); ++i) isGlyph[i] = light ? inside[i] >= cut : inside[i] <= cut;
  const int w = x1 - x0, h = y1 - y0;
  std::vector<double> behind;
  for (int y = std::max(0, y0 - 4); y < std::min(pic.h, y1 + 4); ++y)
    for (int x = std::max(0, x0 - 4); x < std::min(pic.w, x1 + 4); ++x) {
      const int nearest = NearestMarked(isGlyph, w, h, x - x0, y - y0, 4);
      if (nearest >= 2 && nearest <= 4)
        behind.push_back(Luminance(&pic.px[(static_cast<std::size_t>(y) * pic.w + x) * 3]));
    }
  if (behind.empty()) return 0;
  std::sort(behind.begin(), behind.end());
  const double ground = light ? behind[behind.size() * 9 / 10] : behind[behind.size() / 10];
  const double hi = std::max(glyph, ground), lo = std::min(glyph, ground);
  return (hi + 0.05) / (lo + 0.05);
}

}  // namespace

// The focus ring read off a picture, along the row through the middle of the
// control it is round, leftwards from the control's edge: the width of its
// white band, and whether black bands border it on both sides. With both,
// some band of the ring stands 3:1 or more from any colour inside or outside
// it (white from anything of luminance 0.3 or less, black from 0.1 or more).
struct RingLook {
  int white = 0;
  bool bordered = false;
};
RingLook RingBeside(const Picture& pic, const Element& e) {
  RingLook look;
  const int y = static_cast<int>((e.y0 + e.y1) / 2);
  auto px = [&](int x) { return &pic.px[(static_cast<std::size_t>(y) * pic.w + std::max(0, x)) * 3]; };
  auto black = [&](int x) { return std::max({px(x)[0], px(x)[1], px(x)[2]}) <= 8; };
  auto white = [&](int x) { return std::min({px(x)[0], px(x)[1], px(x)[2]}) >= 240; };
  const int edge = static_cast<int>(e.x0);
  int x = edge - 1;
  while (x > edge - 6 && !black(x)) --x;  // the control's smoothed rim, a pixel of what lies behind
  const int innerBlack = x;
  while (x > edge - 12 && black(x)) --x;
  const int whiteStart = x;
  while (x > edge - 24 && white(x)) --x;
  look.white = whiteStart - x;
  const int outerBlack = x;
  while (x > edge - 30 && black(x)) --x;
  look.bordered = innerBlack > whiteStart && outerBlack > x && look.white > 0;
  return look;
}

TEST_F(WindowTest, ControlsAreLargeEnoughAndTextStandsOutOnEveryMenuWindowAndTheEndScreen) {
  struct Screen {
    const char* name;
    const char* scene;
    const char* script;
    const char* extra = "";
    bool focused = false;  // a control has the focus ring
  };
  // Windows fade in over 0.2 s (12 frames here): each is read once it stands.
  const Screen screens[] = {
      {"Main", "menu", "wait 15\n"},
      {"Difficulty", "menu", "wait 3\nclick WindowShow:Difficulty\nwait 15\n"},
      {"Controls", "menu", "wait 3\nclick WindowShow:Controls\nwait 15\n"},
      {"Orientation", "menu", "wait 3\nclick WindowShow:Orientation\nwait 15\n"},
      {"Skins", "menu", "wait 3\nclick SkinShow:Skins\nwait 30\n"},
      {"Account", "menu", "wait 3\nclick HighscoreShow\nwait 15\n"},
      {"Communique", "menu", "wait 3\nclick HighscoreShow\nwait 2\nclick AccountConnectTry\nwait 15\n"},
      {"End screen", "game", "await window Continue 2000\nwait 80\n"},
      // With the keys' focus (and highlight) on a button and its ring round it.
      {"End screen, focused", "game", "await window Continue 2000\nwait 80\npress tab\nwait 2\n", "", true},
      // The autoplayer meets its first target at frame 1186: the score and
      // "Boost" over painted rings and their symbols.
      {"In play, a message", "game", "wait 1192\n", " --bot --difficulty 1 --dt 0.016666668"},
      {"Difficulty, focused", "menu",
       "wait 3\nclick WindowShow:Difficulty\nwait 15\npress tab\nwait 1\npress tab\nwait 2\n", "", true},
      {"Main, focused", "menu", "wait 15\npress tab\nwait 2\n", "", true},
      {"Account, focused", "menu", "wait 3\nclick HighscoreShow\nwait 15\npress tab\nwait 1\npress down\nwait 2\n", "",
       true},
      {"Keys on screen, focused", "menu",
       "wait 3\nclick HighscoreShow\nwait 15\nclick KeysName\nwait 15\npress tab\nwait 2\n", "", true},
  };
  const struct {
    const char* size;
    const char* options;
    int w, h;
  } sizes[] = {{"540x960", "10010", 540, 960}, {"1280x720", "10000", 1280, 720}};
  for (const auto& size : sizes)
    for (const Screen& s : screens) {
      SCOPED_TRACE(std::string(s.name) + " at " + size.size);
      std::ofstream(prefs_) << "{\"HintShown\": 1, \"Options\": \"" << size.options << "\"}";
      const std::string script = testing_support::TempPath("look.txt");
      std::ofstream(script) << s.script;
      const std::string shot = testing_support::TempPath("look.png"), ui = testing_support::TempPath("look.txt");
      const Result r = RunGame(std::string("--scene ") + s.scene + " --seed 3 --difficulty 2" + s.extra + " --prefs " +
                                   prefs_ + " --size " + size.size + " --no-vsync --mute --script " + script +
                                   " --screenshot " + shot + " --dump-ui " + ui,
                               Shown());
      ASSERT_EQ(r.status, 0) << r.output;
      Picture pic;
      ASSERT_TRUE(pic.Load(shot));
      int controls = 0, texts = 0;
      for (const Element& e : ReadElements(ui)) {
        if (e.alpha < 1) continue;
        // 48 density-independent pixels: one per pixel of a window this size.
        if (e.kind == "control") {
          ++controls;
          EXPECT_GE(e.x1 - e.x0, 48) << e.name;
          EXPECT_GE(e.y1 - e.y0, 48) << e.name;
        }
        // Measured where the glyphs are drawn, not over the label's whole box.
        if (e.kind == "glyphs" && !e.text.empty() && e.text.find_first_not_of(' ') != std::string::npos) {
          ++texts;
          EXPECT_GE(TextContrast(pic, e), 4.5) << e.name << " \"" << e.text << "\"";
        }
      }
      EXPECT_EQ(controls > 0, std::string(s.name) != "In play, a message");
      EXPECT_GT(texts, 0);
      if (!s.focused) continue;
      // The one control with a ring round it (which one depends on where
      // Xvfb's pointer rests), at least 3 pixels of white between black.
      int rings = 0;
      for (const Element& e : ReadElements(ui)) {
        if (e.kind != "control" || e.alpha < 1) continue;
        const RingLook ring = RingBeside(pic, e);
        if (!ring.bordered) continue;
        ++rings;
        EXPECT_GE(ring.white, 3) << e.name << ": the ring's white band, in pixels";
      }
      EXPECT_EQ(rings, 1);
    }
}

TEST_F(WindowTest, AFirstRunInTheWindowWaitsForThePlayerAndALaterRunFallsOnTime) {
  // No input at all: a new player's run stands under the hint; a player who
  // has seen it loses the ball at the frame the headless runner says.
  const std::string dir = testing_support::TempPath("firstwait");
  std::ofstream(dir + ".txt") << "wait 250\n";
  std::ofstream(dir + "-seen.json") << "{\"HintShown\": 1}";
  const Story expected = Trace("--scene game --seed 3 --dt 0.02 --script " + dir + ".txt --prefs " + dir + "-sim.json");
  ASSERT_GT(expected.death, 0);
  for (bool seen : {false, true}) {
    const std::string trace = dir + (seen ? "-seen" : "-fresh") + ".jsonl";
    const Result r = RunGame("--scene game --seed 3 --dt 0.02 --size 540x960 --script " + dir + ".txt --prefs " + dir +
                                 (seen ? "-seen.json" : "-fresh.json") + " --trace " + trace,
                             Shown());
    ASSERT_EQ(r.status, 0) << r.output;
    std::ifstream f(trace);
    const std::string lines((std::istreambuf_iterator<char>(f)), {});
    const std::string death = "{\"frame\":" + std::to_string(expected.death) + ",\"ev\":\"death\"";
    if (seen) {
      EXPECT_NE(lines.find(death), std::string::npos) << lines;
    } else {
      EXPECT_EQ(lines.find("\"ev\":\"death\""), std::string::npos) << "it waited";
      EXPECT_EQ(lines.find("\"ev\":\"recycle\""), std::string::npos) << "no tick while waiting";
    }
  }
}

// The gallery's pictures (scripts/gallery) as a player would judge them:
// every control and every line of text of a frame inside the picture with 16
// pixels to spare, controls at least 48 pixels both ways, no control on
// another and no text on another, and text at 4.5:1 against what is around
// it. Only what stands fully shown counts: a fading flash or a window on its
// way in is judged once it stands. Checks the gallery in $GYRO_GALLERY_DIR
// when set (scripts/gallery points it at the whole one), else makes the short
// one. Pictures from the browser come with text boxes and control marks only.
TEST_F(WindowTest, EveryGalleryPictureKeepsItsMarginsSizesOverlapsAndContrast) {
  const char* given = std::getenv("GYRO_GALLERY_DIR");
  std::string dir = given ? given : "";
  if (dir.empty()) {
    dir = testing_support::TempPath("gallery");
    const std::string bin = GYROTUBE_BIN, suffix = "/apps/gyrotube/gyrotube";
    ASSERT_EQ(bin.compare(bin.size() - suffix.size(), suffix.size(), suffix), 0) << bin;
    const std::string cmd = std::string("env GYRO_GALLERY_NO_BUILD=1 GYRO_GALLERY_NO_CHECK=1 GYRO_GALLERY_NO_WEB=1") +
                            " GYRO_GALLERY_BIN=" + bin.substr(0, bin.size() - suffix.size()) +
                            " GYRO_GALLERY_OUT=" + dir + " GYRO_GALLERY_DISPLAY=" + Xvfb::Get().Display() + " " +
                            GYRO_SOURCE_DIR + "/scripts/gallery --quick >" + dir + ".log 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << std::ifstream(dir + ".log").rdbuf();
  }
  int pictures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".png") continue;
    std::filesystem::path uiPath = entry.path();
    uiPath.replace_extension(".ui");
    if (!std::filesystem::exists(uiPath)) continue;
    ++pictures;
    const std::string where = entry.path().filename().string();
    Picture pic;
    ASSERT_TRUE(pic.Load(entry.path().string())) << where;
    const bool browser = where.find("browser") != std::string::npos;
    std::vector<Element> controls, texts;
    for (const Element& e : ReadElements(uiPath.string())) {
      if (e.alpha < 0.99f) continue;
      if (e.kind == "control") controls.push_back(e);
      const bool lines = browser ? e.kind == "text" : e.kind == "glyphs";
      if (lines && e.text.find_first_not_of(' ') != std::string::npos) texts.push_back(e);
    }
    for (const Element& e : controls) {
      EXPECT_GE(e.x1 - e.x0, 48) << where << " " << e.name;
      EXPECT_GE(e.y1 - e.y0, 48) << where << " " << e.name;
    }
    for (const std::vector<Element>* group : {&controls, &texts}) {
      for (std::size_t i = 0; i < group->size(); ++i) {
        const Element& e = (*group)[i];
        // A text box in the browser is its label's whole box; its glyphs are
        // what must keep off the edges.
        if (!browser || group == &controls) {
          EXPECT_GE(e.x0, 16) << where << " " << e.name << " \"" << e.text << "\"";
          EXPECT_GE(e.y0, 16) << where << " " << e.name << " \"" << e.text << "\"";
          EXPECT_LE(e.x1, pic.w - 16) << where << " " << e.name << " \"" << e.text << "\"";
          EXPECT_LE(e.y1, pic.h - 16) << where << " " << e.name << " \"" << e.text << "\"";
        }
        for (std::size_t k = i + 1; k < group->size() && !browser; ++k) {
          const Element& o = (*group)[k];
          const float ox = std::min(e.x1, o.x1) - std::max(e.x0, o.x0);
          const float oy = std::min(e.y1, o.y1) - std::max(e.y0, o.y0);
          EXPECT_FALSE(ox > 1 && oy > 1) << where << ": " << e.name << " \"" << e.text << "\" on " << o.name << " \""
                                         << o.text << "\"";
        }
      }
    }
    for (const Element& e : texts) {
      if (browser) {
        std::string why;
        EXPECT_GE(LightTextContrast(pic, e, why), 4.5) << where << " " << e.name << " \"" << e.text << "\": " << why;
      } else {
        EXPECT_GE(TextContrast(pic, e), 4.5) << where << " " << e.name << " \"" << e.text << "\"";
      }
    }
  }
  EXPECT_GT(pictures, 0) << "no pictures in " << dir;
  // A seeded run that no longer reaches its moment leaves its picture out;
  // the short gallery must still hold every one.
  if (given) return;
  for (const char* moment : {"main", "guide", "skins", "gate", "end-new-best", "bad", "first-run"})
    for (const char* size : {"540x960", "1280x720", "2400x1080"}) {
      EXPECT_TRUE(std::filesystem::exists(dir + "/" + moment + "-" + size + ".png")) << moment << " at " << size;
    }
}

// The colours a player compares, as the window draws them: every colour the
// ball can carry under its lights, every target painted on the floor, and
// the three gates far down the tube through fog and glass, each drawn in a
// frame of a real run in this process and read back where only it changed.
// Held to the palette check's limits for every ball-target pair of each
// difficulty, with full colour vision and under the three simulations, at a
// phone's and a desktop's size. Shading, fog and transparency darken the
// catalogue's colours; they must not undo it.
TEST_F(WindowTest, ColoursAsDrawnStayApartWhereTheGameAsksForIt) {
  scenes::Catalogue catalogue;
  std::string error;
  ASSERT_TRUE(scenes::LoadCatalogue(scenes::CataloguePath(), catalogue, error)) << error;
  const auto codeOf = [&](const std::string& name) {
    const int code = scenes::Catalogue::RecipeCode(name);
    EXPECT_TRUE(code >= 0 && code < 27) << name;
    return std::clamp(code, 0, 26);
  };
  const auto closest = [](const platform::Color& a, const platform::Color& b, scenes::Vision* worst = nullptr) {
    float d = 1e9f;
    for (scenes::Vision v : scenes::kVisions) {
      const float e = scenes::Ciede2000(scenes::Simulate(v, a), scenes::Simulate(v, b));
      if (e < d && worst) *worst = v;
      d = std::min(d, e);
    }
    return d;
  };
  const auto rgb = [](const platform::Color& c) {
    char s[32];
    std::snprintf(s, sizeof s, "(%ld,%ld,%ld)", std::lround(c.r * 255), std::lround(c.g * 255), std::lround(c.b * 255));
    return std::string(s);
  };

  for (const auto& size : {std::array<int, 2>{540, 960}, std::array<int, 2>{1280, 720}}) {
    SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
    setenv("DISPLAY", Xvfb::Get().Display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    platform::Random random{2};
    platform::Preferences prefs;
    platform::sdl::SdlBackend backend;
    platform::sdl::WindowOptions o;
    o.width = size[0];
    o.height = size[1];
    o.fixedSize = true;
    o.vsync = o.pacing = o.sound = false;
    o.sceneScale = 1;
    ASSERT_TRUE(backend.Open(o, error)) << error;
    platform::Engine engine(backend);
    backend.Attach(engine);
    backend.SetFixedStep(0.02f);
    engine.SetRandom(&random);
    engine.SetPreferences(&prefs);
    prefs.SetInt("HintShown", 1);
    scenes::RegisterAll(engine);
    scenes::RunOptions run;
    run.scene = scenes::kGameScene;
    run.difficulty = 2;
    run.bot = true;
    run.effects = false;  // no flash over the colours read
    ASSERT_TRUE(scenes::ApplyRunOptions(engine, run, error)) << error;
    engine.LoadScene(scenes::kGameScene);
    engine.Frame();

    std::vector<platform::MeshRenderer*> renderers;
    const std::function<void(platform::Transform&)> collect = [&](platform::Transform& t) {
      if (!t.gameObject().ActiveSelf() || t.gameObject().IsTemplate()) return;
      if (auto* r = t.gameObject().GetComponent<platform::MeshRenderer>()) renderers.push_back(r);
      for (platform::Transform* c : t.Children()) collect(*c);
    };
    const auto scan = [&] {
      renderers.clear();
      for (platform::GameObject* root : engine.Roots()) collect(root->transform());
    };
    game::Player* player = nullptr;
    for (platform::GameObject* root : engine.Roots()) {
      const std::function<void(platform::Transform&)> find = [&](platform::Transform& t) {
        if (auto* p = t.gameObject().GetComponent<game::Player>()) player = p;
        for (platform::Transform* c : t.Children()) find(*c);
      };
      find(root->transform());
    }
    ASSERT_NE(player, nullptr);
    game::Controller& controller = *player->controller.Get();
    game::Stock& stock = *controller.stock.Get();
    std::array<platform::MaterialPtr, 3> gateMaterials;
    for (std::size_t g = 0; g < 3; ++g)
      gateMaterials[g] = stock.gates.at(g).Get()->GetComponent<platform::MeshRenderer>()->SharedMaterial();
    const auto gateOf = [&](const platform::MeshRenderer* r) {
      for (const auto& m : gateMaterials)
        if (r->SharedMaterial() == m) return true;
      return false;
    };

    // First the phase's painted rings from under the ball on ahead, the ball
    // on the floor; run without drawing up to there.
    backend.SkipDraws(true);
    std::vector<platform::MeshRenderer*> painted;
    const platform::Transform& ballModel = *player->model.Get();
    bool ready = false;
    for (int frame = 0; frame < 3000 && !ready; ++frame) {
      engine.Frame();
      scan();
      painted.clear();
      float nearest = 1e9f;
      for (platform::MeshRenderer* r : renderers)
        if (game::Map::colorMaterial && r->SharedMaterial() == game::Map::colorMaterial) {
          painted.push_back(r);
          nearest = std::min(nearest, std::abs(r->transform().Position().z - ballModel.Position().z));
        }
      ready = painted.size() >= 8 && nearest < 1.0f && !player->move;
    }
    ASSERT_TRUE(ready) << "no painted rings under the ball in 3000 frames";
    backend.SkipDraws(false);
    engine.GetTime().timeScale = 0;  // the same frame drawn again and again
    std::vector<std::uint8_t> rgba;
    int w = 0, h = 0;
    const auto draw = [&] {
      backend.CaptureNextFrame();
      engine.Frame();
      EXPECT_TRUE(backend.TakeCapture(rgba, w, h));
      return rgba;
    };
    // Where a surface is drawn: the pixels that change when only its colour
    // goes from black to white; of those, the better lit half, the face the
    // eye takes a surface's colour from (the other half is its shaded limb,
    // or rings far down in the fog).
    const auto mask = [&](const std::function<void(const platform::Color&)>& paint) {
      paint({0, 0, 0, 1});
      const std::vector<std::uint8_t> dark = draw();
      paint({1, 1, 1, 1});
      const std::vector<std::uint8_t> light = draw();
      std::vector<std::pair<int, std::size_t>> lit;
      for (std::size_t i = 0; i + 3 < dark.size(); i += 4) {
        const int response =
            std::abs(light[i] - dark[i]) + std::abs(light[i + 1] - dark[i + 1]) + std::abs(light[i + 2] - dark[i + 2]);
        if (response > 90) lit.emplace_back(response, i);
      }
      std::sort(lit.begin(), lit.end(), std::greater<>());
      std::vector<std::size_t> at;
      for (std::size_t k = 0; k < (lit.size() + 1) / 2; ++k) at.push_back(lit[k].second);
      return at;
    };
    const auto median = [&](const std::vector<std::size_t>& at) {
      platform::Color c{0, 0, 0, 1};
      float* out[3] = {&c.r, &c.g, &c.b};
      for (std::size_t k = 0; k < 3; ++k) {
        std::vector<int> v;
        v.reserve(at.size());
        for (std::size_t i : at) v.push_back(rgba[i + k]);
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        *out[k] = v.empty() ? 0 : static_cast<float>(v[v.size() / 2]) / 255.0f;
      }
      return c;
    };

    // The ball in every colour it can carry (the hard rule reaches them all).
    const platform::Color ballOwn = player->material->color;
    const std::vector<std::size_t> ballAt = mask([&](const platform::Color& c) { player->material->color = c; });
    EXPECT_GT(ballAt.size(), static_cast<std::size_t>(w * h / 400)) << "the ball is in sight";
    std::map<int, platform::Color> ball, floor;
    for (int code : scenes::ReachableMixes(catalogue, 2)) {
      player->material->color = stock.colorMaterials.at(static_cast<std::size_t>(code))->color;
      draw();
      ball[code] = median(ballAt);
    }
    player->material->color = ballOwn;
    // The painted rings in every target of every palette, through the game's
    // own materials.
    const platform::MaterialPtr own = painted.front()->SharedMaterial();
    auto probe = std::make_shared<platform::Material>(*own);
    const auto paintAll = [&](const platform::MaterialPtr& m) {
      for (platform::MeshRenderer* r : painted) r->SetSharedMaterial(m);
    };
    paintAll(probe);
    const std::vector<std::size_t> floorAt = mask([&](const platform::Color& c) { probe->color = c; });
    EXPECT_GT(floorAt.size(), static_cast<std::size_t>(w * h / 50)) << "painted rings in sight";
    for (const game::PalettePtr& palette :
         {stock.colorMaterialsEasy, stock.colorMaterialsMedium, stock.colorMaterialsHard})
      for (const platform::MaterialPtr& m : *palette) {
        const int code = codeOf(m->name);
        if (floor.count(code)) continue;
        paintAll(m);
        draw();
        floor[code] = median(floorAt);
      }
    paintAll(own);
    // Then the next gate, as soon as it shows far down the tube.
    engine.GetTime().timeScale = 1;
    platform::MeshRenderer* gate = nullptr;
    std::vector<std::size_t> gateAt;
    platform::MaterialPtr gateOwn;
    std::shared_ptr<platform::Material> gateProbe;
    for (int frame = 0; frame < 3000 && gateAt.size() <= 20; ++frame) {
      backend.SkipDraws(true);
      engine.Frame();
      backend.SkipDraws(false);
      if (!gate) {
        scan();
        for (platform::MeshRenderer* r : renderers)
          if (gateOf(r)) gate = r;
        if (!gate) continue;
        gateOwn = gate->SharedMaterial();
        gateProbe = std::make_shared<platform::Material>(*gateOwn);
      }
      engine.GetTime().timeScale = 0;
      gate->SetSharedMaterial(gateProbe);
      gateAt = mask([&](const platform::Color& c) { gateProbe->color = c; });
      gate->SetSharedMaterial(gateOwn);
      engine.GetTime().timeScale = 1;
    }
    ASSERT_GT(gateAt.size(), 20u) << "a gate in sight";
    engine.GetTime().timeScale = 0;
    std::array<platform::Color, 3> gates;
    for (std::size_t g = 0; g < 3; ++g) {
      gate->SetSharedMaterial(gateMaterials[g]);
      draw();
      gates[g] = median(gateAt);
    }
    gate->SetSharedMaterial(gateOwn);
    const float gateAhead = gate->transform().Position().z - ballModel.Position().z;

    // What a finish ring asks, on each difficulty: the ball against every
    // target it is not, the closest pair for each kind of vision.
    for (int d = 0; d < 3; ++d) {
      std::cout << "drawn at " << size[0] << "x" << size[1] << ", difficulty " << d << ", ball against target:";
      for (scenes::Vision v : scenes::kVisions) {
        float least = 1e9f;
        std::string pair;
        for (int b : scenes::ReachableMixes(catalogue, d))
          for (const std::string& name : catalogue.palettes[static_cast<std::size_t>(d)]) {
            const int t = codeOf(name);
            if (b == t) continue;
            const float e = scenes::Ciede2000(scenes::Simulate(v, ball[b]), scenes::Simulate(v, floor[t]));
            if (e < least) {
              least = e;
              pair = catalogue.colors[static_cast<std::size_t>(b)].name + " " + rgb(ball[b]) + " / " + name + " " +
                     rgb(floor[t]);
            }
          }
        std::cout << " " << scenes::VisionName(v) << " " << least << " (" << pair << ")";
      }
      std::cout << "\n";
    }
    for (int d = 0; d < 3; ++d)
      for (int b : scenes::ReachableMixes(catalogue, d))
        for (const std::string& name : catalogue.palettes[static_cast<std::size_t>(d)]) {
          const int t = codeOf(name);
          if (b == t) continue;
          scenes::Vision v = scenes::Vision::Normal;
          const float e = closest(ball[b], floor[t], &v);
          EXPECT_GE(e, scenes::kBallTargetLimit)
              << "difficulty " << d << ": ball " << catalogue.colors[static_cast<std::size_t>(b)].name << " "
              << rgb(ball[b]) << " against " << name << " " << rgb(floor[t]) << " under " << scenes::VisionName(v);
        }
    // A painted floor is never as dark as a hole.
    for (const auto& [code, c] : floor)
      for (scenes::Vision v : scenes::kVisions) {
        EXPECT_GE(scenes::Lightness(scenes::Simulate(v, c)), scenes::kTargetLightness)
            << catalogue.colors[static_cast<std::size_t>(code)].name << " " << rgb(c) << " under "
            << scenes::VisionName(v);
      }
    // A gate tells its primary at a glance as soon as it shows.
    float gatesLeast = 1e9f;
    for (std::size_t a = 0; a < 3; ++a)
      for (std::size_t b = a + 1; b < 3; ++b) {
        scenes::Vision v = scenes::Vision::Normal;
        const float e = closest(gates[a], gates[b], &v);
        gatesLeast = std::min(gatesLeast, e);
        EXPECT_GE(e, scenes::kPrimaryLimit) << "the first sight of gates " << a << " " << rgb(gates[a]) << " and " << b
                                            << " " << rgb(gates[b]) << " under " << scenes::VisionName(v);
      }
    std::cout << "  gates at first sight " << rgb(gates[0]) << " " << rgb(gates[1]) << " " << rgb(gates[2]) << ": "
              << gatesLeast << " (" << gateAhead << " units ahead); undyed ball " << rgb(ball[0]) << "\n";
  }
}
