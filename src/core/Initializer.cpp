#include "core/Initializer.h"

#include "core/Controller.h"
#include "hud/UI.h"
#include "track/Map.h"

#include "platform/Engine.h"
#include "platform/Render.h"

#include <stdexcept>

namespace game {

void Initializer::Start() {
  auto& engine = gameObject().engine();
  // 70 portrait, 65 upside down, 60 landscape left, 55 landscape right.
  const int o = engine.Orientation();
  const float fov = static_cast<float>(75 - 5 * o);
  for (platform::Camera* camera : engine.Cameras())
    if (camera->IsActiveAndEnabled()) camera->fieldOfView = fov;
  Controller* c = controller.Get();
  if (!c) throw std::logic_error("the game scene has no controller");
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
