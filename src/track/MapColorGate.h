#pragma once
#include "track/MapColor.h"

#include "platform/Object.h"

#include <cstdint>
#include <vector>

namespace game {

// Places the phase's gates, evenly spaced at random tube positions, with a
// marker on the ring before and after each, and random rings between them.
// The gate colours always include the target's recipe.
class MapColorGate : public MapColor {
 public:
  MapColorGate();

  Map::FieldNumber Action() override;
  void Begin() override;
  Map::FieldNumber Cancel() override;
  void Field(platform::Transform& node) override;
  void SetValue();

  std::int32_t amount = 0;                           // gates still to place
  std::vector<std::uint8_t> colors;                  // their primaries, in order
  std::int32_t distance = 0;                         // steps from one gate ring to the next
  bool something = false;                            // a gate ring has just been built
  platform::Ref<platform::Transform> gateTransform;  // gate clone waiting for its ring
  std::int32_t random = 0;                           // tube position of the next gate
  std::int32_t randomOld = 0;                        // tube position of the last gate
};

}  // namespace game
