#pragma once
#include "track/MapColor.h"

namespace game {

// Paints the end ring with the target; its action makes the next ring the
// finish ring, which judges the ball against that target.
class MapColorEnd : public MapColor {
 public:
  Map::FieldNumber Action() override;
  void Begin() override;
  void Field(platform::Transform& node) override;
};

}  // namespace game
