#pragma once
#include "scenes/Scenes.h"

#include <functional>
#include <string>
#include <vector>

namespace app {

// The command-line parser both programs share: each option is a name, the
// number of words it takes after it and what it does with them. The first bad
// option stops the parse with one line that names it and what was expected.
class OptionParser {
 public:
  using Apply = std::function<bool(const std::vector<std::string>& values, std::string& error)>;

  // An option without a value.
  void Flag(std::string name, std::function<void()> set);
  // An option with one value; `apply` checks and stores it.
  void Value(std::string name, std::function<bool(const std::string& value, std::string& error)> apply);
  // An option with `count` values; `missing` is the message when they are not all there.
  void Values(std::string name, int count, std::string missing, Apply apply);

  // Parses the command line (without the program name).
  bool Parse(const std::vector<std::string>& args, std::string& error) const;

 private:
  struct Option {
    std::string name;
    int count;
    std::string missing;
    Apply apply;
  };
  std::vector<Option> options_;
};

// A whole number from `lo` to `hi` in plain decimal digits (a leading minus
// allowed); false for anything else, a sign of plus and spaces included.
bool ParseWhole(const std::string& text, long long lo, long long hi, long long& out);

// The options of a run of the game, the same in both programs.
struct GameOptions {
  long long frames = -1;  // -1: until the script ends, else kDefaultFrames
  float dt = 0.02f;
  bool dtGiven = false;  // --dt was on the command line
  unsigned long long seed = 1;
  std::string prefs;  // empty: the program's default store
  std::string scene = "menu";
  std::string script;
  std::string trace;   // empty: no trace; "-": standard output
  std::string record;  // empty: no file; else each run's record, written when the run ends
  std::string replay;  // gyrotube-sim only: the record to play instead of a run
  bool fps = false;
  bool help = false;
  scenes::RunOptions run;
};

inline constexpr long long kDefaultFrames = 3000;

// Adds the game's options (--scene, --frames, --dt, --seed, --prefs, --script,
// --trace, --record, --difficulty, --control, --bot, --wait-for-input, --fps, --help) to `parser`; they
// write into `out`, which must outlive the parse.
void AddGameOptions(OptionParser& parser, GameOptions& out);

}  // namespace app
