// The symbols that stand in for colour: over the ball, on the painted rings
// and the finish ring, driven by whole frames of a real run.
#include "scenes/Symbols.h"
#include "scenes/TrackCatalogue.h"

#include "support/GameWorld.h"
#include "support/TubeRun.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using testing_support::GameWorld;

// The mix code a symbol row was built for, from its mesh's name; -1 for none.
int MeshCode(const platform::GameObject& o) {
  const auto* r = o.GetComponent<platform::MeshRenderer>();
  if (!r || !r->mesh) return -1;
  const std::string& n = r->mesh->name;
  return std::stoi(n.substr(n.rfind(' ') + 1));
}

platform::GameObject& BallRow(GameWorld& w) { return *w.engine.Find("ballSymbols", true); }

TEST(Symbols, TheBallShowsTheUnitsOfItsMixAndNothingWhenWhite) {
  GameWorld w(0.02f, 2);
  w.Frames(2);
  EXPECT_FALSE(BallRow(w).ActiveSelf()) << "an undyed ball";
  auto& counts = w.controller().playerColors;
  // Hard: two units of primary 1, then one of primary 0: codes 3, 6, 7.
  for (auto [gate, code] : {std::pair{1, 3}, {1, 6}, {0, 7}}) {
    w.player().SetColor(counts, static_cast<std::uint8_t>(gate));
    w.Frames(1);
    ASSERT_TRUE(BallRow(w).ActiveSelf());
    EXPECT_EQ(MeshCode(BallRow(w)), code);
  }
  // Upright over the ball, turned with the view and not with the rolling ball.
  const platform::Transform& row = BallRow(w).transform();
  const platform::Transform& cam = w.camera();
  const platform::Vec3 lift = row.Position() - w.player().model.Get()->Position();
  EXPECT_GT(glm::dot(lift, cam.Up()), 0.3f);
  EXPECT_LT(glm::length(glm::cross(row.Up(), cam.Up())), 1e-4f);
  // A finish ring turns the ball white.
  w.player().material->color = platform::kWhite;
  w.Frames(1);
  EXPECT_FALSE(BallRow(w).ActiveSelf());
}

TEST(Symbols, PaintedRingsShowTheirTargetAndTheFinishRingTheOneItChecks) {
  tubetest::TubeRun w(0, 7, tubetest::SolidFields);
  int painted = 0, finishes = 0;
  for (int frame = 0; frame < 3000; ++frame) {
    w.Frames(1);
    if (frame % 5) continue;
    // Every painted field carries a row of symbols that follows it.
    std::map<const platform::Transform*, int> shown;
    for (platform::GameObject* o : w.engine.Roots())
      if (o->Name() == "ringSymbols" && o->ActiveSelf())
        for (platform::Transform* f : w.tube().Children())
          if (glm::length(f->Position() - o->transform().Position()) < 1e-5f) shown[f] = MeshCode(*o);
    const auto& fields = w.tube().Children();
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
      const auto* r = fields[i]->gameObject().GetComponent<platform::MeshRenderer>();
      const int recipe = scenes::Catalogue::RecipeCode(r->SharedMaterial()->name);
      if (recipe < 0) {
        EXPECT_EQ(shown.count(fields[i]), 0u);
        continue;
      }
      ++painted;
      ASSERT_EQ(shown.count(fields[i]), 1u) << "frame " << frame;
      ASSERT_EQ(shown.count(fields[i + 1]), 1u);
      EXPECT_EQ(shown[fields[i]], shown[fields[i + 1]]);
      // The ring before it (further back, built earlier) is painted with another target: a finish ring.
      const int before =
          i >= 2 ? scenes::Catalogue::RecipeCode(
                       fields[i - 2]->gameObject().GetComponent<platform::MeshRenderer>()->SharedMaterial()->name)
                 : -1;
      if (before >= 0 && before != recipe) {
        ++finishes;
        EXPECT_EQ(shown[fields[i]], before) << "the finish ring shows the target it checks";
      } else if (i > 0) {  // the oldest ring's forerunner is gone: it may be either
        EXPECT_EQ(shown[fields[i]], recipe);
      }
    }
  }
  EXPECT_GT(painted, 100);
  EXPECT_GT(finishes, 0);
}

TEST(Symbols, TurnedOffInThePreferencesNoneShow) {
  for (int off : {0, 1}) {
    GameWorld w(0.02f, 2);
    w.prefs.SetInt(scenes::kSymbolsOffKey, off);
    w.engine.LoadScene(scenes::kGameScene);
    w.Frames(1);
    w.player().SetColor(w.controller().playerColors, 2);
    w.Frames(5);  // the run starts with four painted rings ahead
    int rings = 0;
    for (platform::GameObject* o : w.engine.Roots())
      if (o->Name() == "ringSymbols" && o->ActiveSelf()) ++rings;
    const platform::GameObject* gate = w.controller().stock.Get()->gates[2].Get();
    const platform::Transform* gateSymbol = gate->transform().Find("symbol");
    ASSERT_NE(gateSymbol, nullptr);
    EXPECT_EQ(BallRow(w).ActiveSelf(), off == 0);
    EXPECT_EQ(rings > 0, off == 0);
    EXPECT_EQ(gateSymbol->gameObject().ActiveSelf(), off == 0);
  }
}

}  // namespace
