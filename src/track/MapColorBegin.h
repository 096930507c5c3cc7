#pragma once
#include "track/MapColor.h"

#include "platform/Render.h"

namespace game {

// Chooses the next target colour and paints four plain rings with it.
class MapColorBegin : public MapColor {
 public:
  Map::FieldNumber Action() override;
  void Begin() override;
  void Field(platform::Transform& node) override;

  platform::MaterialPtr material;  // the target chosen by the last Begin
};

}  // namespace game
