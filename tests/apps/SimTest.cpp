#include "Sim.h"

#include "core/Info.h"
#include "platform/Preferences.h"
#include "support/TestWorld.h"

#include "menu/MainMenu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

TEST(SimTest, BadCommandLinesAreRefusedWithOneClearLine) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--frames", "0"}, "--frames expects a whole number of 1 or more, got '0'"},
      {{"--frames"}, "--frames needs a value"},
      {{"--dt", "abc"}, "--dt expects seconds per frame above 0 and at most 0.25, got 'abc'"},
      {{"--dt", "1"}, "--dt expects seconds per frame above 0 and at most 0.25, got '1'"},
      {{"--seed", "-4"}, "--seed expects a whole number from 0 up, got '-4'"},
      {{"--scene", "credits"}, "--scene expects 'menu' or 'game', got 'credits'"},
      {{"--difficulty", "3"}, "--difficulty expects 0 (easy), 1 (medium) or 2 (hard), got '3'"},
      {{"--control", "2"}, "--control expects 0 (screen zones) or 1 (swipes), got '2'"},
      {{"--fast"}, "unknown option '--fast' (see --help)"},
  };
  for (const auto& c : cases) {
    sim::Options o;
    std::string error;
    EXPECT_FALSE(sim::ParseOptions(c.args, o, error));
    EXPECT_EQ(error, c.error);
  }
  sim::Options o;
  std::string error;
  ASSERT_TRUE(
      sim::ParseOptions({"--difficulty", "1", "--control", "1", "--seed", "9", "--dt", "0.01", "--bot"}, o, error));
  EXPECT_EQ(o.run.difficulty, 1);
  EXPECT_EQ(o.run.control, 1);
  EXPECT_EQ(o.seed, 9u);
  EXPECT_FLOAT_EQ(o.dt, 0.01f);
  EXPECT_TRUE(o.run.bot);
}

TEST(SimTest, HelpDocumentsEveryOption) {
  const std::string usage = sim::Usage();
  for (const char* option : {"--scene", "--frames", "--dt", "--seed", "--prefs", "--script", "--trace", "--difficulty",
                             "--control", "--bot", "--wait-for-input", "--fps", "--help"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

TEST(SimTest, AScriptedRunIsTracedAndItsChecksDecideTheExitCode) {
  const std::string dir = testing_support::TempPath("sim");
  const std::string script = dir + ".txt", trace = dir + ".jsonl";
  std::ofstream(script) << "wait 2\ntouch 0.1 0.5 12\nexpect scoreText 0\n";
  sim::Options o;
  std::string error;
  ASSERT_TRUE(sim::ParseOptions(
      {"--scene", "game", "--script", script, "--trace", trace, "--difficulty", "1", "--control", "0"}, o, error));
  std::ostringstream err;
  EXPECT_EQ(sim::Run(o, err), 0) << err.str();
  EXPECT_EQ(game::Info::difficulty, 1);
  std::ifstream in(trace);
  std::stringstream lines;
  lines << in.rdbuf();
  EXPECT_NE(lines.str().find("{\"frame\":2,\"ev\":\"turn\",\"dir\":-1}"), std::string::npos) << lines.str();
  EXPECT_NE(lines.str().find("\"ev\":\"position\",\"mask\":2"), std::string::npos);

  std::ofstream(script) << "expect scoreText 5\n";
  std::ostringstream err2;
  EXPECT_EQ(sim::Run(o, err2), 1);
  EXPECT_NE(err2.str().find(script + ":1: expected 'scoreText' to show \"5\", it shows \"0\""), std::string::npos)
      << err2.str();

  std::ofstream(script) << "wait x\n";
  std::ostringstream err3;
  EXPECT_EQ(sim::Run(o, err3), 1);
  EXPECT_NE(err3.str().find(script + ":1: expected 'wait N'"), std::string::npos);
  game::Info::difficulty = 2;
}

TEST(SimTest, AGameSceneThatCannotBeBuiltEndsTheRunWithStatusOne) {
  const std::string dir = testing_support::TempPath("data");
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/catalogue.json") << "{\"format\": 1}";
  ::setenv("GYRO_DATA_DIR", dir.c_str(), 1);
  sim::Options o;
  std::string error;
  ASSERT_TRUE(sim::ParseOptions({"--scene", "game", "--frames", "5"}, o, error));
  std::ostringstream err;
  const int status = sim::Run(o, err);
  ::unsetenv("GYRO_DATA_DIR");
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.str().find("catalogue.json"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("the game scene could not be built"), std::string::npos);
}

// The word list is built into the game: a missing or broken copy of its data
// file beside the catalogue changes nothing, and names are still checked.
TEST(SimTest, TheGameStartsPlaysAndChecksNamesWithoutItsWordListFile) {
  std::string list;
  {
    std::ifstream in(GYRO_SOURCE_DIR "/data/banned-words.txt");
    std::stringstream read;
    read << in.rdbuf();
    list = read.str();
  }
  const struct {
    const char* what;
    std::string file;  // empty: no file at all
  } cases[] = {
      {"missing", ""},
      {"one line short", list.substr(list.find('\n') + 1)},
      {"broken", "bloody\nbum\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = testing_support::TempPath("data");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(GYRO_SOURCE_DIR "/data/catalogue.json", dir + "/catalogue.json");
    if (!c.file.empty()) std::ofstream(dir + "/banned-words.txt") << c.file;
    const std::string script = dir + "/run.txt";
    std::ofstream(script) << "escape\nwait 1\nescape\nwait 1\nescape\nwait 1\n"
                             "click HighscoreShow\nwait 2\ntype inputName Bloody Mary\nexpect inputName \"\"\n"
                             "type inputName Ann\nexpect inputName Ann\nescape\nwait 1\n"
                             "click Play\nwait 3\nexpect scoreText 0\n";
    ::setenv("GYRO_DATA_DIR", dir.c_str(), 1);
    sim::Options o;
    std::string error;
    ASSERT_TRUE(sim::ParseOptions({"--scene", "menu", "--script", script}, o, error)) << error;
    std::ostringstream err;
    const int status = sim::Run(o, err);
    ::unsetenv("GYRO_DATA_DIR");
    EXPECT_EQ(status, 0) << err.str();
  }
}

// A mended store is told of once on screen, in the menu, and on standard
// error with the loader's reason; a value of the wrong kind is dropped alone.
TEST(SimTest, AMendedStoreIsToldOnScreenAndOnStandardError) {
  const struct {
    const char* what;
    bool backup;
    std::string text;
    const char* message;  // on screen; nullptr: none
    const char* reason;   // on standard error
    bool link = false;    // the file replaced by a link to itself: there, but it cannot be opened
  } cases[] = {
      {"truncated, with a backup", true, "{\"Username\": \"Ann\", \"Score0\": 4",
       "Your saved progress could not be read; it was restored from a backup", "not valid JSON (at byte 32)"},
      {"truncated, no backup", false, "{\"Username\": \"Ann\", \"Score0\": 4",
       "Your saved progress could not be read; it was reset; the old file is kept as prefs.json.corrupt-",
       "1 value kept"},
      {"wrong kinds", false, "{\"Options\": 12, \"Username\": \"Ann\", \"Score0\": \"4\"}", nullptr,
       "the value of \"Options\" is an integer, not a text; dropped"},
      {"cannot be opened, with a backup", true, "",
       "Your saved progress could not be read; it was restored from a backup",
       "cannot be opened (Too many levels of symbolic links); moved aside", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string prefsFile = testing_support::TempPath("prefs.json");
    if (c.backup) {
      platform::Preferences p(prefsFile);
      p.SetString("Options", "10010");
      p.SetString("Username", "Ann");
      p.SetInt("Score0", 4);
      p.SetInt("UserId", 15);  // the backup holds the state before this set
    }
    std::ofstream(prefsFile, std::ios::binary) << c.text;
    if (c.link) {
      std::filesystem::remove(prefsFile);
      std::filesystem::create_symlink(prefsFile, prefsFile);
    }
    const std::string script = prefsFile + ".txt";
    std::ofstream(script) << "wait 1\n";
    sim::Options o;
    std::string error;
    ASSERT_TRUE(sim::ParseOptions(
        {"--scene", "menu", "--prefs", prefsFile, "--script", script, "--trace", prefsFile + ".jsonl"}, o, error));
    std::ostringstream err;
    EXPECT_EQ(sim::Run(o, err), 0) << err.str();
    EXPECT_NE(err.str().find(c.reason), std::string::npos) << err.str();
    std::ifstream in(prefsFile + ".jsonl");
    std::stringstream trace;
    trace << in.rdbuf();
    const std::size_t shown = trace.str().find("\"ev\":\"menu-message\"");
    if (c.message == nullptr) {
      EXPECT_EQ(shown, std::string::npos) << trace.str();
    } else {
      EXPECT_NE(trace.str().find(std::string("\"text\":\"") + c.message), std::string::npos) << trace.str();
      EXPECT_EQ(trace.str().find("\"ev\":\"menu-message\"", shown + 1), std::string::npos) << "told twice";
    }
    // The account and the best score came through.
    platform::Preferences after(prefsFile);
    EXPECT_EQ(after.GetString("Username"), "Ann");
    EXPECT_EQ(after.GetInt("Score0"), c.backup ? 4 : 0);  // a number cut short is not kept
  }
  // A store that can be neither read nor moved aside: the player is told
  // that nothing will be kept.
  const std::string plain = testing_support::TempPath("plain");
  std::ofstream(plain) << "x";
  const std::string script = plain + ".txt";
  std::ofstream(script) << "wait 1\n";
  sim::Options o;
  std::string error;
  ASSERT_TRUE(sim::ParseOptions(
      {"--scene", "menu", "--prefs", plain + "/prefs.json", "--script", script, "--trace", plain + ".jsonl"}, o,
      error));
  std::ostringstream err;
  EXPECT_EQ(sim::Run(o, err), 0) << err.str();
  EXPECT_NE(err.str().find("(going on with a store in memory)"), std::string::npos) << err.str();
  std::ifstream in(plain + ".jsonl");
  std::stringstream trace;
  trace << in.rdbuf();
  EXPECT_EQ(testing_support::Count(trace.str(), std::string("\"text\":\"") + game::MainMenu::kUnsavedText + "\""), 1)
      << trace.str();
}

TEST(SimTest, ARunStartedInTheGameNeverWritesOverAHigherStoredBest) {
  const std::string prefsFile = testing_support::TempPath("prefs.json");
  {
    platform::Preferences p(prefsFile);
    p.SetInt("Score2", 100000);
    p.SetString("Username", "Ann");
  }
  const std::string trace = testing_support::TempPath("best.jsonl");
  sim::Options o;
  std::string error;
  // No steering: the ball rolls into the first hole of its lane.
  ASSERT_TRUE(sim::ParseOptions(
      {"--scene", "game", "--difficulty", "2", "--frames", "900", "--prefs", prefsFile, "--trace", trace}, o, error));
  std::ostringstream err;
  ASSERT_EQ(sim::Run(o, err), 0) << err.str();
  std::ifstream in(trace);
  std::stringstream lines;
  lines << in.rdbuf();
  ASSERT_NE(lines.str().find("\"ev\":\"death\""), std::string::npos);
  EXPECT_EQ(lines.str().find("\"key\":\"Score2\""), std::string::npos) << "no best score written";
  EXPECT_EQ(platform::Preferences(prefsFile).GetInt("Score2"), 100000);
  EXPECT_EQ(game::Info::scoresBest[2], 100000);
  EXPECT_EQ(game::Info::username, "Ann");
  game::Info::scoresBest = {0, 0, 0};
  game::Info::username.clear();
}

// The effects are the view's: a seeded run with the autoplayer, through gates,
// finish rings, a death and Continue, traces the same with them on and off.
// Each in a process of its own, so no state of one run reaches the other.
TEST(SimTest, EffectsOnAndOffTraceTheSameRun) {
  const std::string program = std::string(GYRO_BINARY_DIR) + "/apps/gyrotube-sim/gyrotube-sim";
  // Straight into a run, and from a first start in the menu (its moving
  // backdrop, fading windows and pressed buttons) through Play.
  for (const char* start : {"game", "menu"}) {
    std::string traces[2];
    for (int i = 0; i < 2; ++i) {
      const std::string name = std::string(start) + (i == 0 ? "-effects-on" : "-effects-off");
      const std::string trace = testing_support::TempPath(name + ".jsonl");
      const std::string prefs = testing_support::TempPath(name + ".json");
      std::filesystem::remove(prefs);
      const std::string command = program + " --scene " + start +
                                  " --difficulty 2 --bot --seed 2 --frames 6000 --prefs '" + prefs + "' --trace '" +
                                  trace + "' --effects " + (i == 0 ? "on" : "off");
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      std::ifstream in(trace);
      std::stringstream lines;
      lines << in.rdbuf();
      traces[i] = lines.str();
    }
    for (const char* moment :
         {"\"ev\":\"death\"", "\"text\":\"Boost", "\"ev\":\"dye\"", "\"ev\":\"scene\",\"index\":1"})
      EXPECT_NE(traces[0].find(moment), std::string::npos) << start << ": the run shows " << moment;
    EXPECT_TRUE(traces[0] == traces[1]) << start << ": the traces differ";
  }
  sim::Options o;
  std::string error;
  EXPECT_FALSE(sim::ParseOptions({"--effects", "some"}, o, error));
  EXPECT_EQ(error, "--effects expects 'on' or 'off', got 'some'");
}

namespace {

// The trace of one run of the program in a process of its own, without the
// store's writes (a first run also stores that its hint was seen).
std::string TraceOf(const std::string& name, const std::string& script, const std::string& storeText,
                    const std::string& options) {
  const std::string dir = testing_support::TempPath(name);
  std::ofstream(dir + ".txt") << script;
  std::ofstream(dir + ".json") << storeText;
  const std::string cmd = std::string(GYRO_BINARY_DIR) + "/apps/gyrotube-sim/gyrotube-sim --scene game --seed 3 " +
                          options + " --script " + dir + ".txt --prefs " + dir + ".json --trace " + dir +
                          ".jsonl >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return "(the run failed)";
  std::ifstream in(dir + ".jsonl");
  std::string out, line;
  while (std::getline(in, line))
    if (line.find("\"ev\":\"prefs\"") == std::string::npos) out += line + "\n";
  return out;
}

}  // namespace

TEST(SimTest, WaitingForThePlayerLeavesTheRunFrameForFrameAsWithoutTheWait) {
  const std::string seen = "{\"HintShown\": 1}", fresh = "{}";
  // Without input the ball falls at the same frame after as without the wait.
  const std::string plain = TraceOf("plain", "wait 300\n", seen, "");
  ASSERT_NE(plain.find("\"ev\":\"death\""), std::string::npos) << plain;
  struct Case {
    const char* name;
    const char* script;
    bool fresh;
    const char* options;
  };
  const Case kCases[] = {
      // A first run waits under the hint; the press that ends the wait (held
      // for a while) does not steer.
      {"first", "wait 150\nkey space 20\nwait 280\n", true, "--wait-for-input"},
      {"first-touch", "wait 5\ntouch 0.1 0.5 30\nwait 271\n", true, "--wait-for-input"},
      // Out of sight and back, it waits for a tap that does not steer.
      {"hidden", "wait 30\nhide 50\nwait 20\ntouch 0.5 0.5 2\nwait 269\n", false, "--wait-for-input"},
      // The autoplayer never waits; nor does a run that no option asks to.
      {"no-option", "wait 300\n", true, ""},
  };
  for (const Case& c : kCases) EXPECT_EQ(TraceOf(c.name, c.script, c.fresh ? fresh : seen, c.options), plain) << c.name;
  EXPECT_EQ(TraceOf("bot", "wait 300\n", fresh, "--bot --wait-for-input"),
            TraceOf("bot-seen", "wait 300\n", seen, "--bot"));
}

TEST(SimTest, TheEndScreenIsNeverPausedOnReturn) {
  const std::string seen = "{\"HintShown\": 1}";
  // The ball falls at frame 109 and the tube moves on under the end screen
  // for a second: hidden then, those frames run on.
  const std::string hidden = TraceOf("end-hidden", "wait 112\nhide 40\nwait 100\n", seen, "--wait-for-input");
  EXPECT_NE(hidden.find("{\"frame\":136,"), std::string::npos) << hidden;
  EXPECT_EQ(hidden, TraceOf("end-plain", "wait 252\n", seen, "--wait-for-input"));
}
