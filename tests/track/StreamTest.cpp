// The ring stream: its start, its queues, its motion and its recycling.
#include "support/TubeRun.h"

#include "scenes/TrackMeshes.h"
#include "track/MapColor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using tubetest::Json;
using tubetest::TubeRun;

const float kStep = ((0.02f * 1.0f) * 1.4f) * 1.3f;  // one frame at speed 1

TEST(Stream, StartsWithFourteenRingsAndElevenQueuedAhead) {
  TubeRun run(0);
  // One frame has run: the start, then the first move.
  auto& map = run.map();
  auto& tube = run.tube();
  ASSERT_EQ(tube.ChildCount(), 28u);
  EXPECT_EQ(map.route.size(), 11u);
  EXPECT_EQ(game::Map::specials.size(), 11u);
  for (std::size_t i = 0; i < 11; ++i) EXPECT_EQ(game::Map::specials[i], game::MapColor::special);
  EXPECT_EQ(map.special, game::MapColor::special);
  EXPECT_EQ(map.routeFirst, 255);

  auto rings = run.Events("ring");
  ASSERT_EQ(rings.size(), 14u);
  for (int n = 0; n < 14; ++n) {
    EXPECT_EQ(rings[static_cast<std::size_t>(n)]["n"], n);
    EXPECT_EQ(rings[static_cast<std::size_t>(n)]["slot"], n - 1);
  }
  // The queue holds the rings at slots 2 to 12.
  for (std::size_t i = 0; i < 11; ++i) EXPECT_EQ(map.route[i], rings[i + 3]["route"].get<int>()) << i;

  // Ring n's fields stand at 0.5 n - 0.75, less this frame's move; the first
  // field is turned half round, the second not.
  EXPECT_NEAR(kStep, 0.0364f, 1e-6f);
  for (std::size_t i = 0; i < 28; ++i) {
    const std::size_t ring = i / 2;
    const float z = -0.75f + 0.5f * static_cast<float>(ring) - kStep;
    EXPECT_NEAR(tube.Child(i).Position().z, z, 1e-5f) << i;
    EXPECT_NEAR(tube.Child(i).EulerAngles().z, i % 2 == 0 ? 180.0f : 0.0f, 1e-3f) << i;
  }
  EXPECT_NEAR(map.fieldToEnd, 0.5f - kStep, 1e-6f);
}

TEST(Stream, RecyclesHandOverTheQueuedRingAndPointEverySecond) {
  TubeRun run(0, 3, tubetest::SolidFields);
  ASSERT_TRUE(run.RunUntil("recycle", 1));
  // The tube moved 0.5 (14 frames of 0.0364) before the first recycle.
  EXPECT_EQ(run.engine.GetTime().frameCount, 14);
  auto rings = run.Events("ring");
  auto recycles = run.Events("recycle");
  EXPECT_EQ(recycles[0]["routeFirst"], rings[3]["route"]);
  EXPECT_TRUE(run.Events("score").empty());

  ASSERT_TRUE(run.RunUntil("recycle", 200));
  rings = run.Events("ring");
  recycles = run.Events("recycle");
  auto scores = run.Events("score");
  // Recycle i (from 1) brings ring i + 2 under the ball with the byte and the
  // special chosen when it was built, eleven recycles before.
  for (std::size_t i = 1; i <= 200; ++i) {
    const Json& r = recycles[i - 1];
    const Json& ring = rings[i + 2];
    ASSERT_EQ(r["routeFirst"], ring["route"]) << i;
    ASSERT_EQ(r["special"], ring["special"]) << i;
  }
  ASSERT_EQ(rings.size(), 214u);  // one new ring per recycle
  // A point every second recycle; a finish ring met by chance may add a bonus.
  int points = 0, previous = 0;
  for (const Json& s : scores) {
    const int delta = s["score"].get<int>() - previous;
    previous = s["score"].get<int>();
    if (delta == 1)
      ++points;
    else
      EXPECT_GE(delta, 168);
  }
  EXPECT_EQ(points, 100);
  EXPECT_EQ(run.tube().ChildCount(), 28u);
  EXPECT_EQ(run.map().route.size(), 11u);
  EXPECT_EQ(game::Map::specials.size(), 11u);
  // Every special of the stream came under the ball: 200 recycles met the
  // gates, markers and finish rings that their rings were built with.
  bool sawGate = false, sawMeta = false, sawMarker = false;
  for (const Json& r : recycles) {
    sawGate = sawGate || r["special"]["kind"] == "gate";
    sawMeta = sawMeta || r["special"]["kind"] == "meta";
    sawMarker = sawMarker || r["special"]["kind"] == "marker";
  }
  EXPECT_TRUE(sawGate && sawMeta && sawMarker);
}

TEST(Stream, FallsBehindByWholeRingsAndCatchesUpOnePerTick) {
  TubeRun run(0, 3, tubetest::SolidFields);
  run.controller().speed = 30;  // 1.09 units a frame: two pitches
  long long last = -1;
  for (int f = 0; f < 40; ++f) {
    run.engine.Frame();
    EXPECT_LE(run.map().fieldToEnd, 0.0f) << f;
    auto recycles = run.Events("recycle");
    ASSERT_EQ(recycles.size(), static_cast<std::size_t>(f + 1)) << "one recycle per tick";
    const long long frame = recycles.back()["frame"];
    EXPECT_GT(frame, last);
    last = frame;
  }
  EXPECT_EQ(run.tube().ChildCount(), 28u);
}

// The floor positions a field's mesh covers in the world: the way a player
// sees the ring, which must be the ring's route byte.
std::uint8_t DrawnTiles(const platform::Transform& field) {
  auto* r = field.gameObject().GetComponent<platform::MeshRenderer>();
  std::uint8_t seen = 0;
  for (const platform::Vec3& p : r->mesh->positions) {
    const platform::Vec3 w = field.Rotation() * p;
    const double angle = std::atan2(w.x, -w.y) * 180.0 / 3.14159265358979;
    const int k = ((static_cast<int>(std::lround(-angle / 45.0)) % 8) + 8) % 8;
    seen = static_cast<std::uint8_t>(seen | (1u << k));
  }
  return seen;
}

TEST(Stream, RingsShowTheirRouteBytes) {
  for (std::uint64_t seed : {1u, 2u, 3u, 4u}) {
    TubeRun run(2, seed);
    auto& tube = run.tube();
    std::size_t checked = 0;
    for (int f = 0; f < 200; ++f) {
      auto rings = run.Events("ring");
      // The newest ring is the last pair of children; at the start, all 14.
      const std::size_t pairs = tube.ChildCount() / 2;
      const std::size_t from = f == 0 ? 0 : pairs - 1;
      for (std::size_t i = from; i < pairs; ++i) {
        const Json& ring = rings[rings.size() - pairs + i];
        const std::uint8_t drawn = DrawnTiles(tube.Child(2 * i)) | DrawnTiles(tube.Child(2 * i + 1));
        ASSERT_EQ(drawn, ring["route"].get<int>()) << "seed " << seed << " ring " << ring["n"];
        ++checked;
      }
      run.engine.Frame();
    }
    EXPECT_GE(checked, 20u);
  }
}

TEST(Stream, FieldMeshesHaveTilesWhereTheMaskSaysOnTheFloorRadius) {
  for (std::uint8_t mask = 0; mask < 16; ++mask) {
    auto mesh = scenes::FieldMesh(mask);
    std::uint8_t seen = 0;
    float nearest = 10;
    for (const platform::Vec3& p : mesh->positions) {
      const double angle = std::atan2(p.x, -p.y) * 180.0 / 3.14159265358979;
      const int k = ((static_cast<int>(std::lround(-angle / 45.0)) % 8) + 8) % 8;
      seen = static_cast<std::uint8_t>(seen | (1u << k));
      nearest = std::min(nearest, std::sqrt(p.x * p.x + p.y * p.y));
      ASSERT_LE(std::fabs(p.z), scenes::kRingLength / 2);
    }
    EXPECT_EQ(seen, mask);
    if (mask) {
      EXPECT_NEAR(nearest, scenes::kTubeRadius, 1e-5f);
    }
  }
}

}  // namespace
