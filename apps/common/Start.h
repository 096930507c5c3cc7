#pragma once
#include "Options.h"

#include <iosfwd>
#include <string>

namespace platform {
struct RunRecord;
class Engine;
class Preferences;
class Random;
class Settings;
}  // namespace platform

namespace app {

// Sets a new engine up for a run the way both programs do: the random source,
// the preferences (with a line on `err` for a store that could not be read),
// contained failures reported on `err`, the trace, the scenes and the run
// options with the tutorial address of `settings` (which the caller has
// loaded, reported and handed to the engine with its HTTP client). `program`
// begins every message. The random source and the store must outlive the engine. Returns 0 with the scene to load in
// `scene`, or the exit status (1 the run cannot start, 2 a bad run option) with the reason on `err`.
int SetUpRun(platform::Engine& engine, const GameOptions& options, const platform::Settings& settings,
             platform::Random& random, platform::Preferences& prefs, const std::string& program, std::ostream& err,
             int& scene);

// Writes a run's record to `path` whole or not at all; false with the reason.
bool WriteRecordFile(const std::string& path, const platform::RunRecord& record, std::string& error);

// After a frame: true when the scene that frame was to build could not be
// built, with a line on `err` saying which.
bool SceneBuildFailed(const platform::Engine& engine, const std::string& program, std::ostream& err);

}  // namespace app
