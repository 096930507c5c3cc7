#include "track/MapColorEnd.h"

#include "track/MapColorBegin.h"

#include "platform/Engine.h"

#include <stdexcept>

namespace game {

Map::FieldNumber MapColorEnd::Action() {
  if (!Map::colorMaterial) throw std::logic_error("the colour cycle has no target");
  // The finish ring judges against the target of the phase that ends here,
  // although it is built, and painted, by the next begin phase.
  Map::specialTemp = std::make_shared<Meta>(Map::colorMaterial->color);
  Map::MapColorChange(Map::mapColorBegin);
  return Map::FieldStart;
}

void MapColorEnd::Begin() {
  count = 0;
  auto& trace = platform::Engine::Current().GetTrace();
  if (trace.On()) trace.Emit("phase", {{"phase", "end"}});
}

void MapColorEnd::Field(platform::Transform& node) {
  if (!Map::colorMaterial) throw std::logic_error("the colour cycle has no target");
  mapdetail::Paint(node, Map::colorMaterial);
}

}  // namespace game
