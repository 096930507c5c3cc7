// The real program in a real window: an X server of its own (Xvfb, Mesa's
// software rasteriser behind it), scripted input, and checks of the
// screenshots by regions and colours.
#include "support/TestWorld.h"

#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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
      std::freopen("/dev/null", "w", stderr);
      execl(GYRO_XVFB, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1200x24", "-nolisten", "tcp",
            "-noreset", static_cast<char*>(nullptr));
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

class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    // Setup installs Xvfb: its absence is a broken machine, not a reason to skip.
    ASSERT_TRUE(Xvfb::Get().Error().empty()) << Xvfb::Get().Error();
    prefs_ = testing_support::TempPath("preferences.json");
  }
  std::string prefs_;
};

}  // namespace

TEST_F(WindowTest, AFrameOfTheGameSceneShowsTheBallInTheTube) {
  const std::string shot = testing_support::TempPath("game.png");
  const Result r = RunGame("--prefs " + prefs_ + " --size 540x960 --frames 20 --screenshot " + shot, Shown());
  ASSERT_EQ(r.status, 0) << r.output;
  Picture p;
  ASSERT_TRUE(p.Load(shot));
  EXPECT_EQ(p.w, 540);
  EXPECT_EQ(p.h, 960);
  // The white ball stands below the centre, where the camera behind it looks.
  const float white = p.Share(0.42f, 0.6f, 0.58f, 0.68f, [](int r, int g, int b) { return r > 170 && g > 170 && b > 170; });
  EXPECT_GT(white, 0.6f);
}

TEST_F(WindowTest, WithoutADisplayItSaysWhatIsMissingAndPointsAtTheSimulator) {
  const Result r = RunGame("--prefs " + prefs_ + " --frames 1", "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("no display"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("gyrotube-sim"), std::string::npos) << r.output;
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << "one line: " << r.output;
}
