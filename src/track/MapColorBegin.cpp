/*
 * Starts a colour cycle: Begin draws a target that differs from the previous one and stores it in
 * Map::colorMaterial, where the gate and end phases read it, and Field paints with it until Action
 * hands over to the gate phase.
 */
#include "track/MapColorBegin.h"

#include "track/MapColorGate.h"
#include "track/Stock.h"

#include "platform/Engine.h"
#include "platform/Random.h"

#include <stdexcept>

namespace game {

Map::FieldNumber MapColorBegin::Action() {
  Map::MapColorChange(Map::mapColorGate);
  return MapColor::Action();
}

void MapColorBegin::Begin() {
  const PalettePtr palette = Stock::colorMaterialsPossible;
  if (!palette || palette->empty()) throw std::logic_error("the run has no target palette");
  // The draw below repeats until the target changes; a palette that offers no
  // other material would never let it end.
  bool other = false;
  for (const auto& m : *palette) other = other || (m && m != Map::colorMaterial);
  if (!other) throw std::logic_error("the target palette has no material other than the last target");
  auto& random = platform::Engine::Current().GetRandom();
  const auto size = static_cast<std::int32_t>(palette->size());
  do {
    material = (*palette)[static_cast<std::size_t>(random.Range(0, size))];
  } while (material == Map::colorMaterial || !material);
  Map::colorMaterial = material;
  // Four steps go through Cancel. When the end phase's Action started this phase, its finish ring
  // is painted here too, so five rings show the target.
  count = 4;
  auto& trace = platform::Engine::Current().GetTrace();
  if (trace.On()) trace.Emit("phase", {{"phase", "begin"}, {"target", material->name}});
}

void MapColorBegin::Field(platform::Transform& node) { mapdetail::Paint(node, material); }

}  // namespace game
