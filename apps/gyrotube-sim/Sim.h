#pragma once
#include "Options.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace sim {

// gyrotube-sim takes the game's options alone; without --prefs its store is in memory.
using Options = app::GameOptions;
using app::kDefaultFrames;

// Parses the command line (without the program name). On a bad option returns
// false with one line naming the option and what was expected.
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error);
std::string Usage();

// Runs the headless game; returns the process exit code (0 fine, 1 a failed
// script assertion or a run that could not start, 2 a bad run option).
int Run(const Options& options, std::ostream& err);

}  // namespace sim
