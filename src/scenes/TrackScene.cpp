#include "scenes/TrackScene.h"

#include "scenes/Symbols.h"
#include "scenes/TrackCatalogue.h"
#include "scenes/TrackMeshes.h"
#include "track/Stock.h"

#include "platform/Engine.h"
#include "platform/Render.h"

#include <array>
#include <iostream>
#include <string>

namespace scenes {

using namespace platform;

namespace {

std::string TwoDigits(std::size_t i) {
  std::string s = std::to_string(i);
  return s.size() < 2 ? "0" + s : s;
}

game::PalettePtr Palette(const Catalogue& c, std::size_t difficulty) {
  auto list = std::make_shared<game::Palette>();
  for (const std::string& name : c.palettes[difficulty]) {
    const int code = Catalogue::RecipeCode(name);
    MaterialPtr m = MakeMaterial(name, c.colors[static_cast<std::size_t>(code)].color);
    m->gloss = 0.45f;
    // A painted ring is read against the ball's lit face: lit nearly as the
    // colour itself, it keeps the catalogue's lightness steps in the tube's
    // shade (fog still takes the far ones).
    m->glow = 0.8f;
    list->push_back(std::move(m));
  }
  return list;
}

bool SameColours(const Catalogue& a, const Catalogue& b) {
  for (std::size_t i = 0; i < a.colors.size(); ++i)
    if (a.colors[i].name != b.colors[i].name || !(a.colors[i].color == b.colors[i].color)) return false;
  return a.palettes == b.palettes;
}

// The materials outlive the scene, as authored assets do: the ring stream
// keeps the last target across runs to start the next run on another one,
// and it tells them apart by identity.
struct Materials {
  Catalogue source;
  std::vector<MaterialPtr> colors;
  std::array<game::PalettePtr, 3> palettes;
};

const Materials& MaterialsFor(const Catalogue& c) {
  static Materials cache;
  static bool built = false;
  if (built && SameColours(cache.source, c)) return cache;
  Materials m;
  m.source = c;
  for (std::size_t code = 0; code < c.colors.size(); ++code) {
    const std::string digits{static_cast<char>('0' + code / 9), static_cast<char>('0' + code / 3 % 3),
                             static_cast<char>('0' + code % 3)};
    m.colors.push_back(MakeMaterial(digits + " " + c.colors[code].name, c.colors[code].color));
  }
  for (std::size_t d = 0; d < 3; ++d) m.palettes[d] = Palette(c, d);
  cache = std::move(m);
  built = true;
  return cache;
}

}  // namespace

void BuildCatalogue(Engine& engine, game::Stock& stock, const Catalogue& c) {
  const Materials& materials = MaterialsFor(c);
  stock.colorMaterials = materials.colors;
  stock.digest = c.digest;
  stock.colorMaterialsEasy = materials.palettes[0];
  stock.colorMaterialsMedium = materials.palettes[1];
  stock.colorMaterialsHard = materials.palettes[2];

  // Every field draws with the tube's material until a colour phase paints it.
  MaterialPtr tube = MakeMaterial("Tube", c.tubeColor);
  tube->gloss = 0.2f;
  stock.fields.clear();
  stock.fieldsInfo.clear();
  for (std::size_t i = 0; i < c.fields.size(); ++i) {
    GameObject& field = engine.CreateTemplate("Field " + TwoDigits(i));
    field.AddComponent<MeshRenderer>(FieldMesh(c.fields[i]), tube);
    stock.fields.emplace_back(field);
    stock.fieldsInfo.push_back(c.fields[i]);
  }
  stock.gates.clear();
  for (std::size_t g = 0; g < c.gates.size(); ++g) {
    // A gate shows the colour it dyes the ball with: the primary's own mix.
    const std::size_t code = g == 0 ? 1 : g == 1 ? 3 : g == 2 ? 9 : 0;
    MaterialPtr m = MakeMaterial(c.gates[g], c.colors[code].color);
    m->gloss = 0.7f;
    GameObject& gate = engine.CreateTemplate(c.gates[g]);
    gate.AddComponent<MeshRenderer>(GateMesh(), std::move(m));
    AddGateSymbol(engine, gate, static_cast<std::uint8_t>(g), SymbolsShown(engine));
    stock.gates.emplace_back(gate);
  }
}

bool BuildCatalogue(Engine& engine, game::Stock& stock, std::string& error) {
  Catalogue c;
  std::string warning;
  if (!LoadCatalogue(CataloguePath(), c, error, &warning)) return false;
  // Its makers may choose colours that some players cannot tell apart: say
  // so once per process, not at every run.
  static std::string warned;
  if (!warning.empty() && warning != warned) {
    std::cerr << warning << "\n";
    warned = warning;
  }
  BuildCatalogue(engine, stock, c);
  return true;
}

}  // namespace scenes
