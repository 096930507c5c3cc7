#include "core/Initializer.h"

#include "core/Controller.h"
#include "core/Info.h"
#include "core/Version.h"
#include "hud/UI.h"
#include "track/Map.h"
#include "track/Stock.h"

#include "platform/Engine.h"
#include "platform/Render.h"

#include <stdexcept>

namespace game {

namespace {
// Before anything of the run draws a random number or reads input: the record
// starts from the state the run starts from.
void StartRecord(platform::Engine& engine, const Controller& c) {
  platform::RunRecord header;
  header.gameVersion = kGameVersion;
  if (const Stock* s = c.stock.Get()) header.catalogueDigest = s->digest;
  header.difficulty = Info::difficulty;
  header.control = Info::control == 0 ? 0 : 1;
  header.keyboard = engine.GetBackend().HasKeyboard();
  header.screenWidth = engine.GetScreen().width;
  header.screenHeight = engine.GetScreen().height;
  header.orientation = engine.GetScreen().orientation;
  // The first target is drawn to differ from the last run's, so a run depends on it.
  header.carried = Map::colorMaterial ? Map::colorMaterial->name : "";
  const platform::RunRecord& in = engine.Recorder().Begin(engine, std::move(header));
  if (engine.Recorder().GetMode() != platform::RunRecorder::Mode::Replay) return;
  Map::colorMaterial = nullptr;
  const Stock* s = c.stock.Get();
  if (!s || in.carried.empty()) return;
  for (const PalettePtr& palette : {s->colorMaterialsEasy, s->colorMaterialsMedium, s->colorMaterialsHard})
    if (palette)
      for (const platform::MaterialPtr& m : *palette)
        if (m && m->name == in.carried) Map::colorMaterial = m;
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
