#pragma once
#include "track/Map.h"
#include "track/Special.h"

#include <cstdint>
#include <memory>

namespace platform {
class Transform;
}

namespace game {

// A colour phase: steps once for every ring the stream builds and decides the
// ring's chooser, its special and what its fields show. The plain phase gives
// `count` plain rings and then the random chooser; the stream uses one only for
// its four start rings. Phases are plain objects that outlive the scene.
class MapColor {
 public:
  MapColor() = default;
  virtual ~MapColor() = default;
  MapColor(const MapColor&) = delete;
  MapColor& operator=(const MapColor&) = delete;

  // One step; the countdown drops before Action or Cancel runs. Never overridden.
  virtual Map::FieldNumber Update();
  virtual Map::FieldNumber Action();
  virtual void Begin();
  virtual Map::FieldNumber Cancel();
  // Called for each field of the ring just chosen, first field first.
  virtual void Field(platform::Transform& node);

  std::int32_t count = 100;

  // Shared by every ring without a special of its own; it holds no state.
  static inline const std::shared_ptr<Special> special = std::make_shared<Special>();
};

}  // namespace game
