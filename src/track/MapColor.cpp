/*
 * Gives the phases their countdown: with count 2, Update returns Cancel's chooser twice and
 * Action's from the third step.
 */
#include "track/MapColor.h"

namespace game {

Map::FieldNumber MapColor::Update() {
  // Set first, so that Action or Cancel can replace it for this ring.
  Map::specialTemp = special;
  const std::int32_t c = count;
  count = c - 1;
  if (c <= 0) return Action();
  return Cancel();
}

Map::FieldNumber MapColor::Action() { return Map::FieldRandom; }

void MapColor::Begin() {}

Map::FieldNumber MapColor::Cancel() { return Map::FieldStart; }

void MapColor::Field(platform::Transform&) {}

}  // namespace game
