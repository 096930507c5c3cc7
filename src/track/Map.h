#pragma once
#include "platform/Math.h"
#include "platform/Object.h"
#include "track/Special.h"

#include <cstdint>
#include <memory>

namespace game {

class Controller;

// The tube generator. (Stand-in until the ring stream lands: it builds nothing,
// and the route under the ball is solid everywhere.)
class Map : public platform::SceneComponent<Map> {
 public:
  platform::Ref<Controller> controller;
  platform::Ref<platform::Transform> parent;

  std::uint8_t routeFirst = 255;
  std::shared_ptr<Special> special = std::make_shared<Special>();
  float fieldToEnd = 0.5f;

  void Beginning() {}
  void MapUpdate() {}
};

}  // namespace game
