#include "core/Initializer.h"

#include "core/Controller.h"
#include "core/Info.h"
#include "core/Version.h"
#include "hud/UI.h"
#include "track/Map.h"
#include "track/Stock.h"

#include "platform/Engine.h"
#include "platform/Render.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace game {

namespace {
// The first target is drawn to differ from the last run's, told apart by
// identity: the same colour in another difficulty's palette, or twice in one,
// is another material and does not count. So the record names the very
// material it carries: "D I NAME", the palette's difficulty D and the index I
// in it (the name for a person reading the record).
std::string CarriedName(const Stock* s) {
  if (!s || !Map::colorMaterial) return "";
  const PalettePtr* palettes[] = {&s->colorMaterialsEasy, &s->colorMaterialsMedium, &s->colorMaterialsHard};
  for (std::size_t d = 0; d < 3; ++d)
    for (std::size_t i = 0; *palettes[d] && i < (*palettes[d])->size(); ++i)
      if ((**palettes[d])[i] == Map::colorMaterial)
        return std::to_string(d) + " " + std::to_string(i) + " " + Map::colorMaterial->name;
  return "";
}

// The material a record carries, or none when this catalogue has no such one:
// the replay then runs as after a fresh start and is judged by its outcome.
platform::MaterialPtr CarriedMaterial(const Stock* s, const std::string& carried) {
  unsigned d = 0, i = 0;
  int used = 0;
  if (!s || std::sscanf(carried.c_str(), "%1u %4u %n", &d, &i, &used) != 2 || used == 0 || d > 2) return nullptr;
  const PalettePtr* palettes[] = {&s->colorMaterialsEasy, &s->colorMaterialsMedium, &s->colorMaterialsHard};
  const PalettePtr& palette = *palettes[d];
  if (!palette || i >= palette->size()) return nullptr;
  const platform::MaterialPtr& m = (*palette)[i];
  return m && m->name == carried.substr(static_cast<std::size_t>(used)) ? m : nullptr;
}

// Before anything of the run draws a random number or reads input: the record
// starts from the state the run starts from.
void StartRecord(platform::Engine& engine, const Controller& c) {
  const Stock* s = c.stock.Get();
  platform::RunRecord header;
  header.gameVersion = kGameVersion;
  if (s) header.catalogueDigest = s->digest;
  header.difficulty = Info::difficulty;
  header.control = Info::control == 0 ? 0 : 1;
  header.keyboard = engine.GetBackend().HasKeyboard();
  header.screenWidth = engine.GetScreen().width;
  header.screenHeight = engine.GetScreen().height;
  header.orientation = engine.GetScreen().orientation;
  header.carried = CarriedName(s);
  const platform::RunRecord& in = engine.Recorder().Begin(engine, std::move(header));
  if (engine.Recorder().GetMode() == platform::RunRecorder::Mode::Replay)
    Map::colorMaterial = CarriedMaterial(s, in.carried);
}
}  // namespace

void Initializer::Start() {
  auto& engine = gameObject().engine();
  // 70 portrait, 65 upside down, 60 landscape left, 55 landscape right.
  const int o = engine.Orientation();
  const float fov = static_cast<float>(75 - 5 * o);
  for (platform::Camera* camera : engine.Cameras())
    if (camera->IsActiveAndEnabled()) camera->fieldOfView = fov;
  Controller* c = controller.Get();
  if (!c) throw std::logic_error("the game scene has no controller");
  StartRecord(engine, *c);
  // Fixed order: the tube's first colour phase draws from the palette the controller picks.
  c->Beginning();
  UI* ui = c->ui.Get();
  if (!ui) throw std::logic_error("the game scene has no HUD");
  ui->Beginning(editables, scaler.Get());
  Map* map = c->map.Get();
  if (!map) throw std::logic_error("the game scene has no map");
  map->Beginning();
}

}  // namespace game
