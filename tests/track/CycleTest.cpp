// Whole colour cycles as the stream builds them, ring by ring, at each difficulty.
#include "support/TubeRun.h"

#include "scenes/TrackCatalogue.h"
#include "track/MapColorGate.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using tubetest::Json;
using tubetest::TubeRun;

const Json kDefault = {{"kind", "default"}};

bool Plain(const Json& ring) { return ring["fields"] == Json::array({14, 14}); }

struct CycleCase {
  int difficulty;
  std::uint64_t seed;
};

class Cycles : public ::testing::TestWithParam<CycleCase> {};

TEST_P(Cycles, FollowTheRingTable) {
  const CycleCase k = GetParam();
  TubeRun run(k.difficulty, k.seed, tubetest::SolidFields);
  ASSERT_TRUE(run.RunUntil("ring", 420));
  const auto rings = run.Events("ring");
  std::vector<Json> gatePhases, begins;
  for (const Json& p : run.Events("phase")) {
    if (p["phase"] == "gate") gatePhases.push_back(p);
    if (p["phase"] == "begin") begins.push_back(p);
  }
  ASSERT_GE(gatePhases.size(), 4u);

  // Start rings: plain, unpainted, default.
  for (std::size_t n = 0; n < 4; ++n) {
    EXPECT_TRUE(Plain(rings[n])) << n;
    EXPECT_TRUE(rings[n]["paint"].is_null()) << n;
  }
  std::map<std::string, platform::Color> targetColor;
  for (const auto& m : *game::Stock::colorMaterialsPossible) targetColor[m->name] = m->color;

  // Which rings the random chooser picked: their halves, in order, must be
  // 14, 14, drawn, 14, 14, drawn... across rings and phases.
  std::vector<int> randomHalves;
  std::size_t begin = 4;  // first begin ring of the cycle
  std::size_t cycles = 0;
  for (std::size_t c = 0; c < gatePhases.size(); ++c) {
    const int n = gatePhases[c]["gates"], d = gatePhases[c]["distance"];
    const int difficulty = k.difficulty;
    // Phase sizes of each difficulty.
    EXPECT_EQ(n >= difficulty + 3 && n < (difficulty == 0 ? 4 : 2 * difficulty + 3), true) << n;
    EXPECT_EQ(d, (15 * difficulty + 35) / n);
    const std::string target = begins[c]["target"];
    // The gate phase's first ring: after four begin rings, and the finish ring
    // that opens every cycle but the first.
    const std::size_t s = c == 0 ? 8 : begin + 5;
    const std::size_t end = s + static_cast<std::size_t>(n * (d + 1) + d + 1);
    const std::size_t finish = end + 1;
    if (finish + 5 >= rings.size()) break;
    if (c == 0) {
      EXPECT_EQ(s + static_cast<std::size_t>(d) + 1, static_cast<std::size_t>(d + 9)) << "first gate ring";
      EXPECT_EQ(finish, static_cast<std::size_t>(n * (d + 1) + d + 10)) << "first finish ring";
    }
    for (std::size_t r = begin; r < s; ++r) {
      EXPECT_TRUE(Plain(rings[r])) << r;
      EXPECT_EQ(rings[r]["paint"], target) << r;
      if (c > 0 && r == begin) continue;  // the finish ring of the cycle before
      EXPECT_EQ(rings[r]["special"], kDefault) << r;
    }
    // The gate phase.
    std::vector<int> colors;
    std::vector<int> positions;
    for (std::size_t r = s; r < end; ++r) {
      const Json& ring = rings[r];
      EXPECT_TRUE(ring["paint"].is_null()) << r;
      const long offset = static_cast<long>(r - s) - (d + 1);
      const bool gateRing = offset >= 0 && offset % (d + 1) == 0;
      if (gateRing) {
        ASSERT_FALSE(ring["gate"].is_null()) << r;
        EXPECT_TRUE(Plain(ring)) << r;
        const int k0 = ring["gate"]["position"];
        const Json expect = {{"kind", "gate"}, {"position", 1 << k0}, {"color", ring["gate"]["color"]}};
        EXPECT_EQ(ring["special"], expect) << r;
        colors.push_back(ring["gate"]["color"]);
        positions.push_back(k0);
        // The rings either side keep the gate's tile.
        EXPECT_EQ(rings[r - 1]["special"], (Json{{"kind", "marker"}, {"position", 1 << k0}})) << r - 1;
        EXPECT_EQ(rings[r + 1]["special"], (Json{{"kind", "marker"}, {"position", 1 << k0}})) << r + 1;
        continue;
      }
      EXPECT_TRUE(ring["gate"].is_null()) << r;
      randomHalves.push_back(ring["fields"][0]);
      randomHalves.push_back(ring["fields"][1]);
      const bool nextToGate =
          (offset >= -1 && (offset + 1) % (d + 1) == 0) || (offset >= 1 && (offset - 1) % (d + 1) == 0);
      if (!nextToGate && r != s + static_cast<std::size_t>(d)) {
        EXPECT_EQ(ring["special"], kDefault) << r;
      }
    }
    EXPECT_EQ(colors.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(Json(colors), gatePhases[c]["colors"]);
    // The list holds the recipe.
    int counts[3] = {0, 0, 0};
    for (int col : colors) ++counts[col];
    for (int j = 0; j < 3; ++j) EXPECT_GE(counts[2 - j], target[static_cast<std::size_t>(j)] - '0') << target;
    // The marker for the gate that never comes, one ring before the end ring.
    EXPECT_EQ(rings[end - 1]["special"]["kind"], "marker");
    EXPECT_TRUE(Plain(rings[end]));
    EXPECT_EQ(rings[end]["paint"], target);
    EXPECT_EQ(rings[end]["special"], kDefault);
    // The finish ring judges the old target and shows the new one.
    const Json& f = rings[finish];
    EXPECT_TRUE(Plain(f));
    EXPECT_EQ(f["special"]["kind"], "meta");
    const platform::Color t = targetColor.at(target);
    EXPECT_EQ(f["special"]["color"], Json::array({t.r, t.g, t.b, t.a}));
    ASSERT_GT(begins.size(), c + 1);
    EXPECT_EQ(f["paint"], begins[c + 1]["target"]);
    EXPECT_NE(begins[c + 1]["target"], target) << "two targets in a row";
    begin = finish;
    ++cycles;
  }
  EXPECT_GE(cycles, 3u);
  for (std::size_t i = 0; i < randomHalves.size(); ++i) {
    if (i % 3 == 2) {
      EXPECT_LT(randomHalves[i], 14) << "half " << i << " should be drawn";
    } else {
      EXPECT_EQ(randomHalves[i], 14) << "half " << i << " should be plain";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Difficulties, Cycles,
                         ::testing::Values(CycleCase{0, 7}, CycleCase{0, 8}, CycleCase{1, 7}, CycleCase{1, 8},
                                           CycleCase{2, 7}, CycleCase{2, 8}, CycleCase{2, 9}),
                         [](const auto& info) {
                           return "d" + std::to_string(info.param.difficulty) + "_seed" +
                                  std::to_string(info.param.seed);
                         });

TEST(Cycles, HardDrawsFiveOrSixGatesAnewForEveryPhase) {
  TubeRun run(2, 11, tubetest::SolidFields);
  ASSERT_TRUE(run.RunUntil("phase", 30));
  std::map<int, int> sizes;
  for (const Json& p : run.Events("phase"))
    if (p["phase"] == "gate") {
      const int n = p["gates"];
      EXPECT_EQ(p["distance"], n == 5 ? 13 : 10);
      ++sizes[n];
    }
  EXPECT_GT(sizes[5], 0);
  EXPECT_GT(sizes[6], 0);
  EXPECT_EQ(sizes.size(), 2u);
}

TEST(Cycles, ANewRunStartsOnAnotherTargetThanTheLastRunEnded) {
  std::string last;
  for (int i = 0; i < 8; ++i) {
    TubeRun run(0, 100 + static_cast<std::uint64_t>(i), tubetest::SolidFields);
    const auto first = run.Events("phase").front();
    ASSERT_EQ(first["phase"], "begin");
    if (!last.empty()) {
      EXPECT_NE(first["target"], last) << "run " << i;
    }
    run.RunUntil("phase", static_cast<std::size_t>(1 + 3 * (i % 3)));
    last = game::Map::colorMaterial->name;
  }
}

TEST(Cycles, TheFinishRingIsJudgedWhileTheBallIsInTheAir) {
  TubeRun run(0, 5, tubetest::SolidFields);
  ASSERT_TRUE(run.RunUntil("ring", 60));
  std::size_t finish = 0;
  for (const Json& r : run.Events("ring"))
    if (r["special"]["kind"] == "meta") finish = r["n"];
  ASSERT_EQ(finish, 57u);
  // Ring n comes under the ball at recycle n - 2: jump just before.
  ASSERT_TRUE(run.RunUntil("recycle", finish - 3));
  run.engine.Frame();  // fieldToEnd reads the new ring from the next move on
  while (run.map().fieldToEnd > 0.08f) run.engine.Frame();
  run.backend.holdSpace = true;
  run.engine.Frame();
  run.backend.holdSpace = false;
  ASSERT_TRUE(run.player().move) << "the flip should have started";
  const std::size_t checksBefore = run.Count("check");
  ASSERT_TRUE(run.RunUntil("recycle", finish - 2));
  ASSERT_TRUE(run.player().move) << "the ball should still be in the air";
  auto checks = run.Events("check");
  ASSERT_GT(checks.size(), checksBefore);
  EXPECT_EQ(checks.back()["result"], "special");
  EXPECT_EQ(run.Events("recycle").back()["special"]["kind"], "meta");
  EXPECT_EQ(run.player().material->color, platform::kWhite);
  // The landing's check on the same ring goes by the tiles.
  run.Frames(20);
  checks = run.Events("check");
  EXPECT_EQ(checks[checksBefore + 1]["result"], "floor");
  EXPECT_FALSE(game::Controller::death);
}

}  // namespace
