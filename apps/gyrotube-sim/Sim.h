#pragma once
#include "scenes/Scenes.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace sim {

struct Options {
  long long frames = -1;  // -1: until the script ends, else kDefaultFrames
  float dt = 0.02f;
  unsigned long long seed = 1;
  std::string prefs;  // empty: a fresh store in memory
  std::string scene = "menu";
  std::string script;
  std::string trace;  // empty: no trace; "-": standard output
  bool fps = false;
  bool help = false;
  scenes::RunOptions run;
};

inline constexpr long long kDefaultFrames = 3000;

// Parses the command line (without the program name). On a bad option returns
// false with one line naming the option and what was expected.
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error);
std::string Usage();

// Runs the headless game; returns the process exit code (0 fine, 1 a failed
// script assertion or a run that could not start).
int Run(const Options& options, std::ostream& err);

}  // namespace sim
