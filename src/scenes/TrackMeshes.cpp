#include "scenes/TrackMeshes.h"

#include <array>
#include <cmath>
#include <memory>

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

// A curved slab between two angles, two radii and two z planes.
void Panel(Mesh& m, float from, float to, float r0, float r1, float z0, float z1, int segments, Color face, Color edge,
           bool inner = true) {
  for (int s = 0; s < segments; ++s) {
    const float a0 = from + (to - from) * static_cast<float>(s) / static_cast<float>(segments);
    const float a1 = from + (to - from) * static_cast<float>(s + 1) / static_cast<float>(segments);
    const Vec3 d0 = Dir(a0), d1 = Dir(a1), mid = Dir((a0 + a1) * 0.5f);
    const Vec3 z0v{0, 0, z0}, z1v{0, 0, z1};
    // Inner face, seen from the axis: the floor the ball rolls on.
    if (inner) Quad(m, d0 * r0 + z0v, d1 * r0 + z0v, d1 * r0 + z1v, d0 * r0 + z1v, -mid, face);
    Quad(m, d0 * r1 + z0v, d1 * r1 + z0v, d1 * r1 + z1v, d0 * r1 + z1v, mid, edge);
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

// The floor face of a tile with a darker border, so every tile reads on its
// own and the rings count off as they come: cells between angle and z
// breaks, the outer ones in the border's colour.
void TileFace(Mesh& m, float from, float to, float r, float z0, float z1, Color face, Color border) {
  const float inset = (to > from ? 1.0f : -1.0f) * 1.6f, zInset = 0.028f;
  const std::array<float, 6> a{from, from + inset, from + (to - from) / 3, to - (to - from) / 3, to - inset, to};
  const std::array<float, 4> z{z0, z0 + zInset, z1 - zInset, z1};
  for (std::size_t i = 0; i + 1 < a.size(); ++i)
    for (std::size_t k = 0; k + 1 < z.size(); ++k) {
      const bool edge = i == 0 || i + 2 == a.size() || k == 0 || k + 2 == z.size();
      const Vec3 d0 = Dir(a[i]), d1 = Dir(a[i + 1]), mid = Dir((a[i] + a[i + 1]) * 0.5f);
      const Vec3 za{0, 0, z[k]}, zb{0, 0, z[k + 1]};
      Quad(m, d0 * r + za, d1 * r + za, d1 * r + zb, d0 * r + zb, -mid, edge ? border : face);
    }
}

// A box along the direction `along`, between two radii, `width` across and `depth` along z.
void Post(Mesh& m, float angle, float r0, float r1, float width, float depth, Color tint) {
  const Vec3 d = Dir(angle), t = Dir(angle + 90.0f), z{0, 0, 1};
  const Vec3 c = d * ((r0 + r1) * 0.5f);
  const Vec3 u = d * ((r1 - r0) * 0.5f), v = t * (width * 0.5f), w = z * (depth * 0.5f);
  auto P = [&](float a, float b, float e) { return c + u * a + v * b + w * e; };
  Quad(m, P(-1, -1, -1), P(-1, 1, -1), P(-1, 1, 1), P(-1, -1, 1), -d, tint);
  Quad(m, P(1, -1, -1), P(1, 1, -1), P(1, 1, 1), P(1, -1, 1), d, tint);
  Quad(m, P(-1, -1, -1), P(1, -1, -1), P(1, -1, 1), P(-1, -1, 1), -t, tint);
  Quad(m, P(-1, 1, -1), P(1, 1, -1), P(1, 1, 1), P(-1, 1, 1), t, tint);
  Quad(m, P(-1, -1, -1), P(1, -1, -1), P(1, 1, -1), P(-1, 1, -1), -z, tint);
  Quad(m, P(-1, -1, 1), P(1, -1, 1), P(1, 1, 1), P(-1, 1, 1), z, tint);
}

MeshPtr BuildField(std::uint8_t mask) {
  auto m = std::make_shared<Mesh>();
  m->name = "field";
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
    Panel(*m, centre + kTileHalfAngle, centre - kTileHalfAngle, kTubeRadius, kTubeRadius + 0.16f, -half, half, 3, face,
          edge, false);
    TileFace(*m, centre + kTileHalfAngle, centre - kTileHalfAngle, kTubeRadius, -half, half, face, border);
  }
  return m;
}

MeshPtr BuildGate() {
  auto m = std::make_shared<Mesh>();
  m->name = "gate";
  // A touch over one, so the pane keeps its full colour under the tube's shade.
  const Color bright{1.15f, 1.15f, 1.15f, 1}, dim{0.8f, 0.8f, 0.8f, 1}, frame{0.62f, 0.62f, 0.62f, 1};
  // A solid pane of the gate's colour across its lane, from the floor up past
  // the ball, so that its colour reads from far down the tube; a frame a
  // shade darker around it.
  Panel(*m, 18.0f, -18.0f, 0.42f, kTubeRadius - 0.005f, -0.02f, 0.02f, 4, bright, dim);
  Post(*m, 19.5f, 0.38f, kTubeRadius, 0.05f, 0.06f, frame);
  Post(*m, -19.5f, 0.38f, kTubeRadius, 0.05f, 0.06f, frame);
  Panel(*m, 22.0f, -22.0f, 0.34f, 0.42f, -0.03f, 0.03f, 4, frame, frame);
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
