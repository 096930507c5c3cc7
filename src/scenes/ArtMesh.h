#pragma once
#include "platform/Render.h"

#include <functional>

// Mesh makers of the procedural art. Faces are coloured one by one (their
// vertices are not shared with neighbours), so patterns have crisp edges.
// The spheres are closed and wound counter-clockwise seen from outside, so
// they are one-sided (the far half is skipped before it is filled); the
// annulus is seen from both sides.
namespace scenes::art {

using FaceColor = std::function<platform::Color(platform::Vec3 centreDirection)>;

// A latitude/longitude sphere whose poles lie on `axis` (0 x, 1 y, 2 z);
// `color(ring, segment)` colours each quad.
platform::MeshPtr LatLongSphere(float radius, int rings, int segments, int axis,
                                const std::function<platform::Color(int ring, int segment)>& color);

// A subdivided icosahedron. `flat` gives each face its own normal (cut
// stones), else normals point away from the centre (a smooth ball).
platform::MeshPtr IcoSphere(float radius, int subdivisions, bool flat, const FaceColor& color);
// The same with shared vertices coloured one by one: smooth gradients, no edges.
platform::MeshPtr SmoothIcoSphere(float radius, int subdivisions, const FaceColor& colorOfDirection);

// A flat ring in the xz plane between two radii, in concentric bands.
platform::MeshPtr Annulus(float inner, float outer, int segments, platform::Color color);

// The twelve corner directions of the icosahedron the spheres start from.
const std::vector<platform::Vec3>& IcosahedronCorners();

}  // namespace scenes::art
