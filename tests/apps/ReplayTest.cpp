// A run's record played again by gyrotube-sim --replay: the same outcome and
// the same trace, and every kind of doctored record refused with its reason.
#include "core/Version.h"
#include "platform/RunRecord.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

Outcome Sim(const std::vector<std::string>& args) {
  const std::string program = std::string(GYRO_BINARY_DIR) + "/apps/gyrotube-sim/gyrotube-sim";
  const std::string stem = testing_support::TempPath("sim");
  const std::string outFile = stem + ".out", errFile = stem + ".err";
  const pid_t child = fork();
  if (child == 0) {
    dup2(open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    dup2(open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(122);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(outFile), Slurp(errFile)};
}

// The trace's lines with their frame numbers taken out, up to and including
// frame `last` (all of them when negative).
std::vector<std::string> Events(const std::string& trace, long long last = -1) {
  std::vector<std::string> lines;
  std::istringstream in(Slurp(trace));
  for (std::string line; std::getline(in, line);) {
    const auto start = line.find("\"frame\":") + 8;
    const auto end = line.find(',', start);
    if (last >= 0 && std::stoll(line.substr(start, end - start)) > last) break;
    lines.push_back(line.substr(0, start - 8) + line.substr(end + 1));
  }
  return lines;
}

platform::RunRecord Read(const std::string& path) {
  platform::RunRecord r;
  std::string error;
  EXPECT_TRUE(platform::DecodeRecord(Slurp(path), r, error)) << error;
  return r;
}

void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// One bot run in the game scene, recorded and traced.
struct Recorded {
  std::string record, trace;
  platform::RunRecord run;
};
Recorded RecordRun(std::vector<std::string> args) {
  Recorded r;
  const std::string stem = testing_support::TempPath("run");
  r.record = stem + ".rec";
  r.trace = stem + ".jsonl";
  args.insert(args.end(), {"--bot", "--record", r.record, "--trace", r.trace});
  const Outcome o = Sim(args);
  EXPECT_EQ(o.status, 0) << o.err;
  r.run = Read(r.record);
  return r;
}

}  // namespace

TEST(ReplayTest, AReplayReachesTheRecordedScoreAndDeathWithTheSameTrace) {
  const struct {
    std::vector<std::string> args;
  } cases[] = {
      {{"--scene", "game", "--difficulty", "0", "--seed", "3", "--frames", "20000"}},
      {{"--scene", "game", "--difficulty", "2", "--seed", "5", "--frames", "20000", "--dt", "0.0166"}},
  };
  for (const auto& c : cases) {
    const Recorded r = RecordRun(c.args);
    ASSERT_GE(r.run.deathFrame, 0);
    EXPECT_EQ(r.run.gameVersion, game::kGameVersion);
    EXPECT_EQ(r.run.catalogueDigest.size(), 32u);
    const std::string replayTrace = r.record + ".replay.jsonl";
    const Outcome o = Sim({"--replay", r.record, "--trace", replayTrace});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "score " + std::to_string(r.run.score) + " death-frame " + std::to_string(r.run.deathFrame) +
                         " difficulty " + std::to_string(r.run.difficulty) + "\n");
    // Started in the game, the run's frames are the record's: the trace to the death frame is the replay's.
    EXPECT_EQ(Events(r.trace, r.run.deathFrame), Events(replayTrace));
  }
}

TEST(ReplayTest, TheLastOfSeveralRunsReplaysFromWhatTheRunsBeforeItLeft) {
  // The bot plays run after run; each first target is drawn to differ from
  // the last one's material, which the record carries. The second session's
  // second run carries a medium colour that the hard palette has too, as
  // another material: taken by its name alone, the replay drew another target.
  const std::vector<std::string> sessions[] = {
      {"--difficulty", "1", "--seed", "11", "--frames", "60000"},
      {"--scene", "game", "--difficulty", "1", "--seed", "42", "--dt", "0.02", "--frames", "30000"},
  };
  for (const auto& args : sessions) {
    const Recorded r = RecordRun(args);
    EXPECT_FALSE(r.run.carried.empty());
    const Outcome o = Sim({"--replay", r.record});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "score " + std::to_string(r.run.score) + " death-frame " + std::to_string(r.run.deathFrame) +
                         " difficulty " + std::to_string(r.run.difficulty) + "\n");
  }
}

TEST(ReplayTest, DoctoredRecordsAreRefusedWithTheirReason) {
  const Recorded r = RecordRun({"--scene", "game", "--difficulty", "2", "--seed", "9", "--frames", "20000"});
  ASSERT_GT(r.run.deathFrame, 200);
  const std::string bytes = Slurp(r.record);
  auto changed = [&](auto change) {
    platform::RunRecord copy = r.run;
    change(copy);
    return platform::EncodeRecord(copy);
  };
  const struct {
    const char* what;
    std::string bytes;
    int status;
    const char* says;
  } cases[] = {
      {"a higher score claimed", changed([](auto& x) { x.score += 1000; }), 4, "the record claims score"},
      {"an earlier death claimed", changed([](auto& x) { --x.deathFrame; }), 4, "the record claims score"},
      {"the finger held from the start", changed([](auto& x) {
         for (int i = 0; i < 100; ++i) x.frames[static_cast<std::size_t>(i)].keyLeft = true;
       }),
       4, "the replay"},
      {"one frame's delta made long", changed([](auto& x) { x.frames[100].deltaTime = 0.3f; }), 4, "the replay"},
      {"another game version", changed([](auto& x) { x.gameVersion = "0.9"; }), 3, "it was played on game version 0.9"},
      {"another catalogue", changed([](auto& x) { x.catalogueDigest = std::string(32, 'a'); }), 3,
       "it was played on another catalogue"},
      {"cut short", bytes.substr(0, bytes.size() - 5), 3, "refused: the record is broken"},
      {"not a record", "hello", 3, "not a run record"},
      {"a run that never ended", changed([](auto& x) { x.deathFrame = -1; }), 3, "did not end"},
  };
  for (const auto& c : cases) {
    const std::string file = r.record + ".doctored";
    Write(file, c.bytes);
    const Outcome o = Sim({"--replay", file});
    EXPECT_EQ(o.status, c.status) << c.what << ": " << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << c.what << ": " << o.err;
  }
}
