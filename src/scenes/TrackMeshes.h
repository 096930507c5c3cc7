#pragma once
#include "platform/Render.h"

#include <cstdint>

namespace scenes {

// Tube geometry shared with the game scene: the tube's axis is the world z
// axis, its floor the inside of a cylinder of this radius, and a ring is this
// long along the axis. The ball (radius 0.25) rolls on the floor.
inline constexpr float kTubeRadius = 1.0f;
inline constexpr float kRingLength = 0.5f;

// Half a ring: the tiles of `mask` (bit i for position i, 0 to 3) as curved
// panels on the inside of the tube, centred on the origin along z; position i
// lies at a turn of -45*i degrees about the z axis from the floor at -y.
// Holes are left open. Meshes are built once per mask and shared.
platform::MeshPtr FieldMesh(std::uint8_t mask);

// An arch standing over the tile at position 0, which the ball rolls through.
platform::MeshPtr GateMesh();

}  // namespace scenes
