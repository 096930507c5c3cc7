/*
 * Generates the spheres and the ring as triangle meshes. The icosahedron spheres start from twelve
 * fixed corners, which Subdivided splits into ever finer unit directions; the makers scale these
 * by the radius and ask the caller's function for colours. Faceted meshes go through AddTriangle,
 * which gives each triangle its own vertices, while SmoothIcoSphere keeps the shared ones. Corner
 * order matters throughout, since the spheres are marked one-sided.
 */
#include "scenes/ArtMesh.h"

#include <cmath>
#include <map>

namespace scenes::art {

using platform::Color;
using platform::Mesh;
using platform::Vec3;

namespace {
constexpr float kPi = 3.14159265358979f;

// Normals are stored as given and not checked against the winding, so the caller must pass a, b, c
// in the right order.
void AddTriangle(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 na, Vec3 nb, Vec3 nc, Color col) {
  const auto base = static_cast<std::uint32_t>(m.positions.size());
  m.positions.insert(m.positions.end(), {a, b, c});
  m.normals.insert(m.normals.end(), {na, nb, nc});
  m.colors.insert(m.colors.end(), {col, col, col});
  m.indices.insert(m.indices.end(), {base, base + 1, base + 2});
}

// Puts a direction given with its poles on y onto the asked axis.
Vec3 OnAxis(Vec3 v, int axis) {
  // Both mappings are rotations, not plain swaps of coordinates, so triangles keep their winding.
  // The +y pole, where ring 0 starts, goes to +x for axis 0 and to -z for axis 2.
  if (axis == 0) return {v.y, -v.x, v.z};
  if (axis == 2) return {v.x, v.z, -v.y};
  return v;
}
}  // namespace

const std::vector<Vec3>& IcosahedronCorners() {
  static const std::vector<Vec3> corners = [] {
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    // Subdivided's face table refers to these corners by position, so their order must not change.
    std::vector<Vec3> v = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                           {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    for (auto& p : v) p = glm::normalize(p);
    return v;
  }();
  return corners;
}

platform::MeshPtr LatLongSphere(float radius, int rings, int segments, int axis,
                                const std::function<Color(int, int)>& color) {
  auto m = std::make_shared<Mesh>();
  m->name = "sphere";
  auto dir = [&](int r, int s) {
    const float phi = static_cast<float>(r) / static_cast<float>(rings) * kPi;
    const float theta = static_cast<float>(s) / static_cast<float>(segments) * 2 * kPi;
    return OnAxis({std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)}, axis);
  };
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const Color c = color(r, s);
      const Vec3 a = dir(r, s), b = dir(r + 1, s), cc = dir(r + 1, s + 1), d = dir(r, s + 1);
      // In the first ring a and d are both the pole, and in the last b and cc are, so the triangle
      // that would have no area is left out. The total is 2 * segments * (rings - 1).
      if (r > 0) AddTriangle(*m, a * radius, d * radius, cc * radius, a, d, cc, c);
      if (r < rings - 1) AddTriangle(*m, a * radius, cc * radius, b * radius, a, cc, b, c);
    }
  m->oneSided = true;
  return m;
}

namespace {
// Replaces both v and f. Each pass turns a face into four, so 2 passes give 20 * 16 = 320 faces
// over 162 shared vertices.
void Subdivided(int subdivisions, std::vector<Vec3>& v, std::vector<std::uint32_t>& f) {
  v = IcosahedronCorners();
  f = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4,  11, 10, 2,  10, 7, 6, 7, 1, 8,
       3, 9,  4, 3, 4, 2, 3, 2, 6, 3, 6, 8,  3, 8,  9,  4, 9, 5, 2, 4,  11, 6,  2,  10, 8,  6, 7, 9, 8, 1};
  for (int s = 0; s < subdivisions; ++s) {
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> mid;
    auto middle = [&](std::uint32_t a, std::uint32_t b) {
      // Neighbouring faces walk their common edge in opposite directions; sorting the pair makes
      // 5-0 and 0-5 the same key, so they share one midpoint instead of adding a duplicate.
      const auto key = std::make_pair(std::min(a, b), std::max(a, b));
      auto it = mid.find(key);
      if (it != mid.end()) return it->second;
      // Normalizing lifts the midpoint from the flat edge onto the unit sphere.
      v.push_back(glm::normalize(v[a] + v[b]));
      const auto i = static_cast<std::uint32_t>(v.size() - 1);
      mid.emplace(key, i);
      return i;
    };
    std::vector<std::uint32_t> next;
    next.reserve(f.size() * 4);
    for (std::size_t i = 0; i < f.size(); i += 3) {
      const std::uint32_t a = f[i], b = f[i + 1], c = f[i + 2];
      const std::uint32_t ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
      // Three corner triangles and the middle one, each wound like its parent.
      next.insert(next.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
    }
    f.swap(next);
  }
}
}  // namespace

platform::MeshPtr SmoothIcoSphere(float radius, int subdivisions, const FaceColor& color) {
  std::vector<Vec3> v;
  std::vector<std::uint32_t> f;
  Subdivided(subdivisions, v, f);
  auto m = std::make_shared<Mesh>();
  m->name = "dome";
  // On a unit sphere the direction is also the normal. One vertex is added per entry of v, in
  // order, so the indices from Subdivided stay valid.
  for (const Vec3& d : v) {
    m->positions.push_back(d * radius);
    m->normals.push_back(d);
    m->colors.push_back(color(d));
  }
  m->indices = std::move(f);
  m->oneSided = true;
  return m;
}

platform::MeshPtr IcoSphere(float radius, int subdivisions, bool flat, const FaceColor& color) {
  std::vector<Vec3> v;
  std::vector<std::uint32_t> f;
  Subdivided(subdivisions, v, f);
  auto m = std::make_shared<Mesh>();
  m->name = flat ? "cut sphere" : "icosphere";
  for (std::size_t i = 0; i < f.size(); i += 3) {
    const Vec3 a = v[f[i]], b = v[f[i + 1]], c = v[f[i + 2]];
    // Picks the face's colour and also tells which way is outward for the flat normal below.
    const Vec3 centre = glm::normalize(a + b + c);
    const Color col = color(centre);
    if (flat) {
      Vec3 n = glm::normalize(glm::cross(b - a, c - a));
      if (glm::dot(n, centre) < 0) n = -n;
      AddTriangle(*m, a * radius, b * radius, c * radius, n, n, n, col);
    } else {
      AddTriangle(*m, a * radius, b * radius, c * radius, a, b, c, col);
    }
  }
  m->oneSided = true;
  return m;
}

platform::MeshPtr Annulus(float inner, float outer, int segments, Color color) {
  auto m = std::make_shared<Mesh>();
  m->name = "ring";
  const Vec3 up{0, 1, 0};
  // Concentric bands of lighter and darker dust, as a planet's rings have.
  const float shade[] = {0.0f, 0.12f, 0.03f, 0.2f, 0.06f};
  // Must match the number of entries in `shade`.
  constexpr int kBands = 5;
  for (int band = 0; band < kBands; ++band) {
    // Bands split the width evenly: from 1 to 2, the first runs from 1.0 to 1.2.
    const float r0 = inner + (outer - inner) * static_cast<float>(band) / kBands;
    const float r1 = inner + (outer - inner) * static_cast<float>(band + 1) / kBands;
    const float t = shade[band];
    const Color c{color.r * (1 - t), color.g * (1 - t), color.b * (1 - t), color.a};
    for (int s = 0; s < segments; ++s) {
      const float a0 = static_cast<float>(s) / static_cast<float>(segments) * 2 * kPi;
      const float a1 = static_cast<float>(s + 1) / static_cast<float>(segments) * 2 * kPi;
      const Vec3 i0{r0 * std::cos(a0), 0, r0 * std::sin(a0)}, o0{r1 * std::cos(a0), 0, r1 * std::sin(a0)};
      const Vec3 i1{r0 * std::cos(a1), 0, r0 * std::sin(a1)}, o1{r1 * std::cos(a1), 0, r1 * std::sin(a1)};
      AddTriangle(*m, i0, o0, o1, up, up, up, c);
      AddTriangle(*m, i0, o1, i1, up, up, up, c);
    }
  }
  // Not marked one-sided: the triangles wind counter-clockwise seen from below although their
  // normals point up, so culling would hide the ring from above.
  return m;
}

}  // namespace scenes::art
