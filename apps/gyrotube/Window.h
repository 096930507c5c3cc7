#pragma once
#include "Options.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace window {

// The window program's command line: everything gyrotube-sim takes, and the
// options of a real window.
struct Options {
  app::GameOptions game;   // scene, difficulty, control, script, seed, prefs, frames, dt, trace, bot, fps
  std::string screenshot;  // PNG of the last frame shown; the run then ends
  std::string dumpUi;      // test aid: where the interface elements of that frame were, one line each
  int width = 540, height = 960;
  bool sizeGiven = false;
  bool vsync = true;  // off with --no-vsync, which also turns pacing off
  bool stats = false;
  bool showSettings = false;  // --settings: print the settings in force and exit
  int msaa = -1;              // -1: the default for the driver
  int smoothing = -1;         // the edge-smoothing pass where multisampling is off: 0, 1, -1 the driver's default
  float sceneScale = -1;      // --scene-scale: 0 auto, a fraction, -1 not given (auto, but 1 in fixed-step runs)
  bool sound = true;
  long long recreateContextAt = -1;  // test aid: drop and remake the GL context before this frame
  long long resizeAt = -1;           // test aid: resize the window before this frame
  long long drawFrom = -1;           // frames before this one run without being drawn
  int resizeWidth = 0, resizeHeight = 0;
};

inline constexpr long long kScreenshotFrames = 120;

// Parses the command line (without the program name). On a bad option returns
// false with one line naming the option and what was expected.
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error);
std::string Usage();

// Runs the game in a window; returns the exit code (0 fine, 1 a failed script
// check, a missing display or context, or a screenshot that could not be
// written, 2 a bad option value).
int Run(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace window
