#include "scenes/TrackMeshes.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

namespace scenes {

using platform::Color;
using platform::Mesh;
using platform::MeshPtr;
using platform::Vec3;

namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;
// A hair under half of 45 degrees: neighbouring tiles meet with a gap far
// below a pixel, and every corner still lies nearer its own position than the
// next (whoever reads the tiles from the mesh rounds the angle).
constexpr float kTileHalfAngle = 22.49f;

// The floor direction at an angle about the tube axis; 0 is straight down
// (-y), and tube position k lies at -45*k.
Vec3 Dir(float degrees) {
  const float a = degrees * kDegrees;
  return {std::sin(a), -std::cos(a), 0};
}

void Quad(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 normal, Color tint) {
  // Wound counter-clockwise as seen from the side the normal points to, so
  // that a renderer culling back faces keeps the visible side.
  if (glm::dot(glm::cross(b - a, c - a), normal) < 0) std::swap(b, d);
  const auto base = static_cast<std::uint32_t>(m.positions.size());
  for (const Vec3& p : {a, b, c, d}) {
    m.positions.push_back(p);
    m.normals.push_back(normal);
    m.colors.push_back(tint);
  }
  m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// The sides of a curved slab between two angles, two radii and two z planes:
// its cut faces along the tube and around it, which show where a neighbour
// is missing. The floor is TileFace's; the outer face is left out, as no
// camera goes outside the tube to see it.
void SlabSides(Mesh& m, float from, float to, float r0, float r1, float z0, float z1, int segments, Color edge) {
  for (int s = 0; s < segments; ++s) {
    const float a0 = from + (to - from) * static_cast<float>(s) / static_cast<float>(segments);
    const float a1 = from + (to - from) * static_cast<float>(s + 1) / static_cast<float>(segments);
    const Vec3 d0 = Dir(a0), d1 = Dir(a1);
    const Vec3 z0v{0, 0, z0}, z1v{0, 0, z1};
    Quad(m, d0 * r0 + z0v, d1 * r0 + z0v, d1 * r1 + z0v, d0 * r1 + z0v, {0, 0, -1}, edge);
    Quad(m, d0 * r0 + z1v, d1 * r0 + z1v, d1 * r1 + z1v, d0 * r1 + z1v, {0, 0, 1}, edge);
  }
  const Vec3 dFrom = Dir(from), dTo = Dir(to);
  const Vec3 tFrom = Dir(from + 90.0f), tTo = Dir(to + 90.0f);
  const float sign = to > from ? 1.0f : -1.0f;
  Quad(m, dFrom * r0 + Vec3{0, 0, z0}, dFrom * r1 + Vec3{0, 0, z0}, dFrom * r1 + Vec3{0, 0, z1},
       dFrom * r0 + Vec3{0, 0, z1}, tFrom * -sign, edge);
  Quad(m, dTo * r0 + Vec3{0, 0, z0}, dTo * r1 + Vec3{0, 0, z0}, dTo * r1 + Vec3{0, 0, z1}, dTo * r0 + Vec3{0, 0, z1},
       tTo * sign, edge);
}

// A flat convex polygon as a fan from its first corner, corners shared:
// corners may lie along a side (where a neighbour's cells meet it), so the
// polygon meets them without a crack.
void Fan(Mesh& m, std::initializer_list<Vec3> corners, Vec3 normal, Color tint) {
  const auto base = static_cast<std::uint32_t>(m.positions.size());
  for (const Vec3& p : corners) {
    m.positions.push_back(p);
    m.normals.push_back(normal);
    m.colors.push_back(tint);
  }
  const Vec3* c = corners.begin();
  const bool flip = glm::dot(glm::cross(c[1] - c[0], c[2] - c[0]), normal) < 0;
  for (std::uint32_t k = 1; k + 1 < corners.size(); ++k)
    m.indices.insert(m.indices.end(), {base, base + (flip ? k + 1 : k), base + (flip ? k : k + 1)});
}

// The floor face of a tile with a darker border, so every tile reads on its
// own and the rings count off as they come: cells between angle and z
// breaks, the outer ones in the border's colour. A border strip at either
// end of the angle is one flat piece in one colour: a single polygon with
// the corners of the cells beside it.
void TileFace(Mesh& m, float from, float to, float r, float z0, float z1, Color face, Color border) {
  const float inset = (to > from ? 1.0f : -1.0f) * 1.6f, zInset = 0.028f;
  const std::array<float, 6> a{from, from + inset, from + (to - from) / 3, to - (to - from) / 3, to - inset, to};
  const std::array<float, 4> z{z0, z0 + zInset, z1 - zInset, z1};
  const auto at = [&](std::size_t i, std::size_t k) { return Dir(a[i]) * r + Vec3{0, 0, z[k]}; };
  for (std::size_t i = 1; i + 2 < a.size(); ++i)
    for (std::size_t k = 0; k + 1 < z.size(); ++k) {
      const bool edge = k == 0 || k + 2 == z.size();
      const Vec3 mid = Dir((a[i] + a[i + 1]) * 0.5f);
      Quad(m, at(i, k), at(i + 1, k), at(i + 1, k + 1), at(i, k + 1), -mid, edge ? border : face);
    }
  Fan(m, {at(0, 0), at(1, 0), at(1, 1), at(1, 2), at(1, 3), at(0, 3)}, -Dir((a[0] + a[1]) * 0.5f), border);
  Fan(m, {at(5, 0), at(5, 3), at(4, 3), at(4, 2), at(4, 1), at(4, 0)}, -Dir((a[4] + a[5]) * 0.5f), border);
}

MeshPtr BuildField(std::uint8_t mask) {
  auto m = std::make_shared<Mesh>();
  m->name = "field";
  // Every face is wound to face out of its tile's slab and every camera
  // stays inside the tube, outside the slabs: a face turned away from it
  // always lies behind a nearer face of the same slab.
  m->oneSided = true;
  for (int i = 0; i < 4; ++i) m->name += (mask >> i) & 1 ? '#' : '.';
  // Tiles meet their neighbours edge to edge, along the tube and around it:
  // any gap would show the sky (and its stars) through the floor. The lanes
  // read by their alternating shades and the darker rim of each tile.
  const float half = kRingLength * 0.5f;
  for (int i = 0; i < 4; ++i) {
    if (((mask >> i) & 1) == 0) continue;
    const float centre = -45.0f * static_cast<float>(i);
    // Alternate tiles are a shade apart so that the lanes read at speed.
    const float shade = i % 2 == 0 ? 1.0f : 0.86f;
    const Color face{shade, shade, shade, 1}, edge{0.55f * shade, 0.55f * shade, 0.55f * shade, 1};
    const Color border{0.5f * shade, 0.5f * shade, 0.52f * shade, 1};
    // Thick enough that a hole shows the cut sides of its neighbours: an
    // opening in a wall, not a missing colour.
    SlabSides(*m, centre + kTileHalfAngle, centre - kTileHalfAngle, kTubeRadius, kTubeRadius + 0.16f, -half, half, 3,
              edge);
    TileFace(*m, centre + kTileHalfAngle, centre - kTileHalfAngle, kTubeRadius, -half, half, face, border);
  }
  return m;
}

// The outline of a gate's doorway in its plane (x across, y up, the tube's
// axis at the origin): up from the floor at the lane's edges, then round over
// the top, so the ball rolls through an arch. Counter-clockwise from the
// right foot; the floor closes it.
std::vector<platform::Vec2> GateOutline(float halfWidth, float spring, float floorY) {
  std::vector<platform::Vec2> o;
  o.push_back({halfWidth, floorY});
  constexpr int kArc = 14;
  for (int k = 0; k <= kArc; ++k) {
    const float a = 3.14159265f * static_cast<float>(k) / kArc;
    o.push_back({halfWidth * std::cos(a), spring + halfWidth * std::sin(a)});
  }
  o.push_back({-halfWidth, floorY});
  return o;
}

MeshPtr BuildGate() {
  auto m = std::make_shared<Mesh>();
  m->name = "gate";
  // The pane a touch over one, so it keeps the gate's full colour under the
  // tube's shade; the arch round it a shade deeper (as the old frame), its
  // inner edge lit.
  const Color pane{1.15f, 1.15f, 1.15f, 1}, arch{0.72f, 0.72f, 0.72f, 1}, lit{1.3f, 1.3f, 1.3f, 1};
  // The lane's floor at its edges lies at 18 degrees; the arch springs at
  // the height of the ball's centre and tops out well over the ball.
  const float halfWidth = kTubeRadius * std::sin(18.0f * kDegrees);
  const float floorY = -kTubeRadius * std::cos(18.0f * kDegrees) + 0.01f;
  const float spring = -0.66f;
  const std::vector<platform::Vec2> outline = GateOutline(halfWidth, spring, floorY);
  // The pane: a fan from inside the doorway (the outline is convex), both faces.
  for (float z : {-0.02f, 0.02f}) {
    const auto centre = static_cast<std::uint32_t>(m->positions.size());
    m->positions.push_back({0, (spring + floorY) * 0.5f, z});
    m->normals.push_back({0, 0, z < 0 ? -1.0f : 1.0f});
    m->colors.push_back(pane);
    for (const platform::Vec2& p : outline) {
      m->positions.push_back({p.x, p.y, z});
      m->normals.push_back({0, 0, z < 0 ? -1.0f : 1.0f});
      m->colors.push_back(pane);
    }
    const auto n = static_cast<std::uint32_t>(outline.size());
    for (std::uint32_t k = 0; k < n; ++k) {
      const std::uint32_t a = centre + 1 + k, b = centre + 1 + (k + 1) % n;
      if (z < 0) {
        m->indices.insert(m->indices.end(), {centre, b, a});
      } else {
        m->indices.insert(m->indices.end(), {centre, a, b});
      }
    }
  }
  // The arch: a band round the legs and the top, standing out of the pane on
  // both sides, outward of the doorway's edge.
  const float band = 0.055f, depth = 0.05f;
  for (std::size_t k = 0; k + 1 < outline.size(); ++k) {
    const platform::Vec2 a = outline[k], b = outline[k + 1];
    const platform::Vec2 along = glm::normalize(b - a), out{along.y, -along.x};
    // Outward normals at the ends: averaged with the neighbours' on the curve.
    auto outAt = [&](std::size_t i) {
      platform::Vec2 n{0, 0};
      if (i > 0) {
        const platform::Vec2 d = glm::normalize(outline[i] - outline[i - 1]);
        n += platform::Vec2{d.y, -d.x};
      }
      if (i + 1 < outline.size()) {
        const platform::Vec2 d = glm::normalize(outline[i + 1] - outline[i]);
        n += platform::Vec2{d.y, -d.x};
      }
      return glm::normalize(n);
    };
    const platform::Vec2 na = outAt(k), nb = outAt(k + 1);
    const platform::Vec2 a1 = a + na * band, b1 = b + nb * band;
    const Vec3 front{0, 0, -depth}, back{0, 0, depth};
    auto V = [](platform::Vec2 p, Vec3 z) { return Vec3{p.x, p.y, 0} + z; };
    Quad(*m, V(a, front), V(b, front), V(b1, front), V(a1, front), {0, 0, -1}, arch);
    Quad(*m, V(a, back), V(b, back), V(b1, back), V(a1, back), {0, 0, 1}, arch);
    Quad(*m, V(a1, front), V(b1, front), V(b1, back), V(a1, back), Vec3{out.x, out.y, 0}, arch);
    Quad(*m, V(a, front), V(b, front), V(b, back), V(a, back), Vec3{-out.x, -out.y, 0}, lit);
  }
  return m;
}

}  // namespace

MeshPtr FieldMesh(std::uint8_t mask) {
  static std::array<MeshPtr, 16> cache;
  MeshPtr& slot = cache[mask & 15u];
  if (!slot) slot = BuildField(mask & 15u);
  return slot;
}

MeshPtr GateMesh() {
  static const MeshPtr gate = BuildGate();
  return gate;
}

}  // namespace scenes
