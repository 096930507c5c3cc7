// The catalogue file: the game's own passes, and every way of breaking what
// the generator relies on is refused with a message naming the entry.
#include "support/TubeRun.h"

#include "scenes/TrackCatalogue.h"
#include "scenes/TrackScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

using tubetest::Json;

// Reads the file from the source tree, whatever GYRO_DATA_DIR says, and parses it anew on each
// call, so a caller can break its copy without touching another test's.
Json GameCatalogue() {
  std::ifstream in(std::string(GYRO_SOURCE_DIR) + "/data/catalogue.json");
  std::stringstream text;
  text << in.rdbuf();
  return Json::parse(text.str());
}

// CheckCatalogue runs only on what ParseCatalogue accepted, so the error comes from the first
// stage that refuses. A row of kBroken may fail in either one.
bool Accept(const Json& j, std::string& error) {
  scenes::Catalogue c;
  return scenes::ParseCatalogue(j.dump(), "catalogue.json", c, error) &&
         scenes::CheckCatalogue(c, "catalogue.json", error);
}

TEST(Catalogue, TheGamesOwnIsAcceptedAndHoldsItsPromises) {
  scenes::Catalogue c;
  std::string error;
  ASSERT_TRUE(scenes::LoadCatalogue(scenes::CataloguePath(), c, error)) << error;
  EXPECT_GE(c.fields.size(), 15u);
  // Entry 14 is the plain field, and 15 has all four tile bits set. Entries 0 to 13 are the
  // candidates.
  EXPECT_EQ(c.fields[14], 15);
  // Colour-vision safe primaries: far apart, and no two mixes a ball can show look alike.
  for (std::size_t a = 0; a < 27; ++a)
    for (std::size_t b = a + 1; b < 27; ++b) {
      const auto& x = c.colors[a].color;
      const auto& y = c.colors[b].color;
      // Black marks a mix that is not allowed. No ball ever shows it, so its distance to other
      // colours does not matter.
      if (x == platform::kBlack || y == platform::kBlack) continue;
      const float d = std::fabs(x.r - y.r) + std::fabs(x.g - y.g) + std::fabs(x.b - y.b);
      EXPECT_GT(d, 0.15f) << c.colors[a].name << " and " << c.colors[b].name;
    }
}

TEST(Catalogue, BuildsTemplatesAndPalettesTheRunUses) {
  tubetest::TubeRun run(2);
  game::Stock& stock = run.stock();
  ASSERT_EQ(stock.colorMaterials.size(), 27u);
  ASSERT_EQ(stock.fields.size(), stock.fieldsInfo.size());
  for (std::size_t i = 0; i < stock.fields.size(); ++i) {
    platform::GameObject* f = stock.fields[i].Get();
    ASSERT_TRUE(f && f->IsTemplate());
    ASSERT_NE(f->GetComponent<platform::MeshRenderer>(), nullptr) << "a field must have a surface to paint";
  }
  ASSERT_GE(stock.gates.size(), 3u);
  for (std::size_t g = 0; g < 3; ++g) {
    // Gate g adds 3 to the power g to the code, so gates 0, 1 and 2 must look like entries 1, 3
    // and 9 of the colour table.
    auto* r = stock.gates[g]->GetComponent<platform::MeshRenderer>();
    ASSERT_NE(r, nullptr);
    // A gate shows the colour it dyes the ball with.
    EXPECT_EQ(r->SharedMaterial()->color, stock.colorMaterials[g == 0 ? 1 : g == 1 ? 3 : 9]->color);
  }
  // A ball dyed by a target's recipe matches the target.
  for (const auto* palette : {&stock.colorMaterialsEasy, &stock.colorMaterialsMedium, &stock.colorMaterialsHard})
    for (const auto& m : **palette) {
      // The three digits at the start of a name are the recipe in base 3, with gate 0 last: "011"
      // is 3 + 1 = 4.
      const int code = scenes::Catalogue::RecipeCode(m->name);
      // Stops here on a negative code, which the cast below would turn into a huge index.
      ASSERT_GE(code, 0) << m->name;
      EXPECT_TRUE(platform::ColorEquals(m->color, stock.colorMaterials[static_cast<std::size_t>(code)]->color))
          << m->name;
    }
  // Holds because the run was started on difficulty 2; the targets offered come from the palette
  // of the difficulty being played.
  EXPECT_EQ(game::Stock::colorMaterialsPossible, stock.colorMaterialsHard);
}

TEST(Catalogue, MudOnHardClearsTheBall) {
  // Yellow, vermillion and blue together are not allowed: the ball goes back to white.
  tubetest::TubeRun run(2);
  // A reference to the run's own counts, so the clearing done by SetColor shows here. The gates
  // bring the code to 1, then 4, and the third would make 13.
  auto& counts = run.controller().playerColors;
  run.player().SetColor(counts, 0);
  run.player().SetColor(counts, 1);
  EXPECT_TRUE(platform::ColorEquals(run.player().material->color, run.stock().colorMaterials[4]->color));
  run.player().SetColor(counts, 2);
  EXPECT_EQ(counts, (std::array<std::uint8_t, 3>{0, 0, 0}));
  EXPECT_TRUE(platform::ColorEquals(run.player().material->color, run.stock().colorMaterials[0]->color));
}

// One way to spoil the catalogue, with the refusal it must cause.
struct Broken {
  // Becomes part of the test's name, so it must be unique and use only letters, digits and
  // underscores.
  const char* what;
  // Edits a fresh copy of the game's catalogue in place.
  std::function<void(Json&)> breakIt;
  const char* message;  // part of the expected message
};

class Rejected : public ::testing::TestWithParam<Broken> {};

// The untouched catalogue is accepted by the first test, so a refusal here comes from the row's
// own edit. The message fragment shows that the intended rule refused it and not another.
TEST_P(Rejected, WithAMessageNamingTheEntry) {
  Json j = GameCatalogue();
  GetParam().breakIt(j);
  std::string error;
  EXPECT_FALSE(Accept(j, error));
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
  // rfind with position 0 matches only at the start, so this asks that the message begin with the
  // file's name.
  EXPECT_EQ(error.rfind("catalogue.json: ", 0), 0u) << error;
}

// The gates a target asks for are the sum of its digits: "022" needs 4, over the 3 of easy. "011"
// needs only 2 but still fails on easy, where the last gate replaces the colour, and "002" fails
// on medium, where a count stops at 1.
const Broken kBroken[] = {
    // Limit 1: a new target must differ from the last one.
    {"one_target", [](Json& j) { j["palettes"]["medium"] = {"011 Orange"}; }, "palettes.medium: needs at least two"},
    {"same_target_twice",
     [](Json& j) {
       j["palettes"]["easy"] = {"001 Yellow", "001 Yellow"};
     },
     "palettes.easy[1] \"001 Yellow\": listed twice"},
    {"same_recipe",
     [](Json& j) {
       // The names differ but the digits do not, so comparing names alone would let this pair
       // through.
       j["palettes"]["easy"] = {"001 Yellow", "001 Lemon"};
     },
     "same recipe"},
    // Limit 2: three recipe digits a phase can offer.
    {"no_digits", [](Json& j) { j["palettes"]["hard"][2] = "Purple"; },
     "palettes.hard[2] \"Purple\": a target name must begin"},
    {"two_digits", [](Json& j) { j["palettes"]["hard"][0] = "01"; }, "palettes.hard[0] \"01\""},
    {"too_many_gates_easy", [](Json& j) { j["palettes"]["easy"][0] = "022 Much"; },
     "asks for 4 gates; a phase on easy may have only 3"},
    {"too_many_gates_medium", [](Json& j) { j["palettes"]["medium"][0] = "122 Much"; },
     "asks for 5 gates; a phase on medium may have only 4"},
    {"digit_above_two", [](Json& j) { j["palettes"]["hard"][0] = "003 Odd"; }, "digits must each be 0, 1 or 2"},
    {"unmixable_on_easy", [](Json& j) { j["palettes"]["easy"][0] = "011 Orange"; }, "cannot be made on easy"},
    {"unmixable_on_medium", [](Json& j) { j["palettes"]["medium"][0] = "002 Gold"; }, "cannot be made on medium"},
    {"black_target", [](Json& j) { j["palettes"]["hard"][0] = "111 Mud"; }, "not allowed"},
    // Limit 3: a candidate field for every tile a marker may ask for.
    {"no_tile_at_2",
     [](Json& j) {
       // Stops before entry 14: the plain field keeps its tile at position 2, and that must not
       // count as a candidate's.
       for (std::size_t t = 0; t < 14; ++t) {
         std::string tiles = j["fields"][t]["tiles"];
         tiles[2] = '.';
         j["fields"][t]["tiles"] = tiles;
       }
     },
     "no candidate (entries 0 to 13) has a tile at position 2"},
    {"plain_only_as_candidate_15",
     [](Json& j) {
       // A full field added behind the plain one must not help either. The candidates are cut down
       // to their first tile, so position 1 is the first without one.
       j["fields"].push_back({{"tiles", "####"}});
       for (std::size_t t = 0; t < 14; ++t) j["fields"][t]["tiles"] = "#...";
     },
     "position 1"},
    // The plain field, the gates and the colour table.
    {"fourteen_fields", [](Json& j) { j["fields"].erase(14); }, "fields: needs at least 15 entries"},
    {"plain_with_a_hole", [](Json& j) { j["fields"][14]["tiles"] = "##.#"; }, "fields[14]: the plain field"},
    {"bad_tiles", [](Json& j) { j["fields"][3]["tiles"] = "#x##"; }, "fields[3].tiles: expected four characters"},
    {"short_tiles", [](Json& j) { j["fields"][3]["tiles"] = "###"; }, "fields[3].tiles"},
    {"two_gates", [](Json& j) { j["gates"].erase(2); }, "gates: needs a gate for each"},
    {"missing_mix", [](Json& j) { j["colors"].erase("120"); }, "colors.\"120\": missing"},
    {"odd_key",
     [](Json& j) {
       // The entry itself is well formed; only the digit 3 in its key is out of range.
       j["colors"]["301"] = {{"name", "x"}, {"color", "#FFFFFF"}};
     },
     "colors.\"301\""},
    {"bad_hex", [](Json& j) { j["colors"]["011"]["color"] = "orange"; }, "colors.\"011\".color"},
    {"black_undyed", [](Json& j) { j["colors"]["000"]["color"] = "#000000"; }, "colors.\"000\""},
    {"black_primary", [](Json& j) { j["colors"]["100"]["color"] = "#000000"; }, "primary colour 2"},
    {"no_palettes", [](Json& j) { j.erase("palettes"); }, "missing \"palettes\""},
    {"palette_not_a_list", [](Json& j) { j["palettes"]["hard"] = "011 Orange"; }, "palettes.hard: expected a list"},
    {"wrong_format", [](Json& j) { j["format"] = 2; }, "format: expected 1"},
};

INSTANTIATE_TEST_SUITE_P(Catalogue, Rejected, ::testing::ValuesIn(kBroken),
                         [](const auto& info) { return std::string(info.param.what); });

// Covers input that fails before any rule about its content, then a full build that is refused.
TEST(Catalogue, NotJsonOrMissingIsRefusedAndTheStockLeftAlone) {
  scenes::Catalogue c;
  std::string error;
  EXPECT_FALSE(scenes::ParseCatalogue("{\"format\": 1,", "catalogue.json", c, error));
  EXPECT_NE(error.find("catalogue.json: not valid JSON"), std::string::npos) << error;
  // Deep or long input: one short line, never a crash.
  const struct {
    // The first text closes every bracket, so depth is its only fault; the second never ends its
    // string.
    std::string text;
    const char* message;
  } bad[] = {
      {"{\"format\": 1, \"tube\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
       "catalogue.json: not a catalogue: nested deeper than 16 levels"},
      {"{\"format\": 1, \"tube\": \"" + std::string(100000, 'x'), "catalogue.json: not valid JSON"},
  };
  for (const auto& b : bad) {
    EXPECT_FALSE(scenes::ParseCatalogue(b.text, "catalogue.json", c, error));
    EXPECT_EQ(error.rfind(b.message, 0), 0u) << error.substr(0, 300);
    // The input runs to 100000 characters and more, so a message that quoted it would break this
    // limit.
    EXPECT_LT(error.size(), 300u);
  }
  EXPECT_FALSE(scenes::LoadCatalogue("/nonexistent/catalogue.json", c, error));
  EXPECT_NE(error.find("/nonexistent/catalogue.json: cannot be read"), std::string::npos) << error;

  // An installed game finds its data through GYRO_DATA_DIR.
  const std::string dir = ::testing::TempDir() + "gyro-broken-data";
  std::filesystem::create_directories(dir);
  Json j = GameCatalogue();
  j["palettes"]["easy"] = {"001 Yellow"};
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // BuildCatalogue reads it.
  std::ofstream(dir + "/catalogue.json") << j.dump();
  // The variable belongs to the whole process, so it is removed right after the build; left set,
  // it would send later tests to the broken file.
  setenv("GYRO_DATA_DIR", dir.c_str(), 1);
  platform::HeadlessBackend backend;
  platform::Engine engine(backend);
  // A bare stock with no scene loaded, so anything found in it afterwards was put there by
  // BuildCatalogue.
  game::Stock& stock = engine.CreateObject("Stock").AddComponent<game::Stock>();
  EXPECT_FALSE(scenes::BuildCatalogue(engine, stock, error));
  unsetenv("GYRO_DATA_DIR");
  EXPECT_NE(error.find(dir + "/catalogue.json: palettes.easy: needs at least two"), std::string::npos) << error;
  // A refused catalogue must leave nothing half built: neither templates nor colours.
  EXPECT_TRUE(stock.fields.empty());
  EXPECT_TRUE(stock.colorMaterials.empty());
}

}  // namespace
