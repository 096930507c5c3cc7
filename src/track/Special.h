#pragma once
#include "platform/Math.h"

#include <array>
#include <cstdint>

namespace game {

// What happens on a ring besides its own tiles. The default special does nothing.
class Special {
 public:
  virtual ~Special() = default;
  virtual bool AlwaysCollide() { return false; }
  // May act on the ball (dye it, judge its colour); true when the ball passes
  // this check whatever the ring's tiles.
  virtual bool Collide(std::uint8_t playerPosition, std::array<std::uint8_t, 3>& playerColors) {
    (void)playerPosition;
    (void)playerColors;
    return false;
  }
  // The tiles this special needs solid on its ring; 255 for none.
  virtual std::uint8_t Position() { return 255; }
};

// A marker: asks the random field draw to keep one tile solid.
class SpecialObject : public Special {
 public:
  explicit SpecialObject(std::uint8_t position) : position(position) {}
  std::uint8_t Position() override { return position; }
  std::uint8_t position;
};

// A gate: dyes the ball once when it passes at the gate's tile.
class Gate : public SpecialObject {
 public:
  Gate(std::uint8_t color, std::uint8_t position) : SpecialObject(position), color(color) {}
  bool Collide(std::uint8_t playerPosition, std::array<std::uint8_t, 3>& playerColors) override;
  std::uint8_t color;
  bool used = false;
};

// A finish ring: judges the ball's colour against the phase's target once.
class Meta : public Special {
 public:
  explicit Meta(const platform::Color& color) : color(color) {}
  bool AlwaysCollide() override { return true; }
  bool Collide(std::uint8_t playerPosition, std::array<std::uint8_t, 3>& playerColors) override;
  platform::Color color;
  bool used = false;
};

}  // namespace game
