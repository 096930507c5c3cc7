#include "scenes/Art.h"
#include "scenes/ArtMesh.h"

#include "platform/Engine.h"
#include "platform/Render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace scenes {

using platform::Color;
using platform::Vec3;

namespace {

constexpr float kPi = 3.14159265358979f;

// Skin patterns are shades of grey: the material's colour multiplies them,
// so a dyed ball reads as its colour on every skin, and a white one shows the pattern.
Color Grey(float v) { return {v, v, v, 1}; }

// A cheap hash of a direction, for speckles that stay put as the ball turns.
float Hash(Vec3 d) {
  const float h = std::sin(glm::dot(d, Vec3(12.9898f, 78.233f, 37.719f))) * 43758.5453f;
  return h - std::floor(h);
}

// The seam of a tennis ball: a closed curve that winds around the sphere twice.
// Its points are found once: asked of every vertex, their sines were most of
// the menu's first frame in a browser.
float SeamDistance(Vec3 d) {
  constexpr int kSteps = 160;
  static const std::array<Vec3, kSteps> seam = [] {
    std::array<Vec3, kSteps> points{};
    for (int i = 0; i < kSteps; ++i) {
      const float t = static_cast<float>(i) / kSteps * 2 * kPi;
      points[static_cast<std::size_t>(i)] = glm::normalize(
          Vec3(std::cos(t) + 0.35f * std::cos(3 * t), std::sin(t) - 0.35f * std::sin(3 * t), 0.95f * std::sin(2 * t)));
    }
    return points;
  }();
  float best = 10;
  for (const Vec3& p : seam) best = std::min(best, glm::length(d - p));
  return best;
}

struct SkinDesign {
  const char* name;
  float gloss;
  platform::MeshPtr (*mesh)();
};

platform::MeshPtr Pearl() {
  // Coloured at the vertices with a soft edge, so the seam is a smooth line
  // and not the zigzag of whole faces.
  return art::SmoothIcoSphere(kSkinRadius, 4, [](Vec3 d) {
    const float x = std::clamp((SeamDistance(d) - 0.045f) / 0.07f, 0.0f, 1.0f);
    return Grey(0.45f + 0.55f * x * x * (3 - 2 * x));
  });
}

platform::MeshPtr Beach() {
  // Eight wedges around the spin axis with white caps: the stripes wheel past as it rolls.
  return art::LatLongSphere(kSkinRadius, 18, 40, 0, [](int ring, int segment) {
    if (ring < 2 || ring >= 16) return Grey(1.0f);
    return Grey((segment / 5) % 2 ? 0.5f : 1.0f);
  });
}

platform::MeshPtr Gem() {
  // Cut facets of slightly different brightness glint in turn as it spins.
  return art::IcoSphere(kSkinRadius, 1, true, [](Vec3 d) { return Grey(0.78f + 0.22f * Hash(d)); });
}

platform::MeshPtr Football() {
  const auto& corners = art::IcosahedronCorners();
  return art::IcoSphere(kSkinRadius, 3, false, [&corners](Vec3 d) {
    float nearest = -1;
    for (const Vec3& c : corners) nearest = std::max(nearest, glm::dot(c, d));
    return Grey(nearest > 0.95f ? 0.16f : 1.0f);
  });
}

platform::MeshPtr Checker() {
  return art::LatLongSphere(kSkinRadius, 16, 32, 1, [](int ring, int segment) {
    return Grey(((ring / 4) + (segment / 4)) % 2 ? 0.42f : 1.0f);
  });
}

platform::MeshPtr Planet() {
  // Latitude bands of cloud, with a darker storm belt.
  platform::MeshPtr sphere = art::LatLongSphere(kSkinRadius, 24, 36, 1, [](int ring, int segment) {
    static const float bands[] = {1.0f, 0.86f, 0.94f, 0.74f, 0.9f, 1.0f, 0.68f, 0.88f, 0.96f, 0.8f, 0.92f, 1.0f};
    float v = bands[(ring / 2) % 12];
    if (ring == 14 && segment >= 8 && segment < 11) v = 0.55f;  // the storm
    return Grey(v);
  });
  // The ring is part of the same mesh, tan at its vertices, so it draws with
  // the root's material: dyed with the ball, and black with a locked skin.
  // Tilted towards the camera behind the ball, so it reads as a ring.
  platform::MeshPtr ring = art::Annulus(kSkinRadius * 1.3f, kSkinRadius * 1.75f, 48, {1.0f, 0.88f, 0.62f, 1});
  auto m = std::make_shared<platform::Mesh>(*sphere);
  m->name = "planet";
  m->oneSided = false;  // the flat ring shows from above and below
  const float d = 3.14159265f / 180.0f;
  const glm::quat tilt = glm::angleAxis(0.0f, Vec3(0, 1, 0)) * glm::angleAxis(-55.0f * d, Vec3(1, 0, 0)) *
                         glm::angleAxis(20.0f * d, Vec3(0, 0, 1));
  const auto base = static_cast<std::uint32_t>(m->positions.size());
  if (m->indices.empty())
    for (std::uint32_t i = 0; i + 2 < base; i += 3) m->indices.insert(m->indices.end(), {i, i + 1, i + 2});
  if (m->colors.size() != m->positions.size()) m->colors.resize(m->positions.size(), platform::kWhite);
  if (m->normals.size() != m->positions.size()) m->normals.resize(m->positions.size(), Vec3(0, 1, 0));
  for (std::size_t i = 0; i < ring->positions.size(); ++i) {
    m->positions.push_back(tilt * ring->positions[i]);
    m->normals.push_back(i < ring->normals.size() ? tilt * ring->normals[i] : tilt * Vec3(0, 1, 0));
    m->colors.push_back(i < ring->colors.size() ? ring->colors[i] : platform::kWhite);
  }
  for (std::uint32_t k : ring->indices) m->indices.push_back(base + k);
  return m;
}

platform::MeshPtr Smiley() {
  // Two eyes and a grin on the side the camera sees as the ball comes round.
  return art::IcoSphere(kSkinRadius, 4, false, [](Vec3 d) {
    const Vec3 front{0, 0, -1};
    const Vec3 eyeL = glm::normalize(Vec3(-0.33f, 0.32f, -0.89f)), eyeR = glm::normalize(Vec3(0.33f, 0.32f, -0.89f));
    if (glm::dot(d, eyeL) > 0.985f || glm::dot(d, eyeR) > 0.985f) return Grey(0.12f);
    // The grin: a band of a circle around a point above the face.
    const Vec3 centre = glm::normalize(Vec3(0, 0.35f, -1));
    const float a = std::acos(std::clamp(glm::dot(d, centre), -1.0f, 1.0f));
    if (glm::dot(d, front) > 0.5f && d.y < 0.02f && a > 0.62f && a < 0.74f) return Grey(0.12f);
    return Grey(1.0f);
  });
}

const SkinDesign kDesigns[] = {
    {"Pearl", 0.75f, Pearl},    {"Beach", 0.55f, Beach},  {"Gem", 0.95f, Gem},       {"Football", 0.4f, Football},
    {"Checker", 0.6f, Checker}, {"Planet", 0.5f, Planet}, {"Smiley", 0.65f, Smiley},
};

}  // namespace

std::vector<platform::GameObject*> MakeSkinTemplates(platform::Engine& engine, int layer) {
  std::vector<platform::GameObject*> skins;
  constexpr std::size_t kCount = sizeof kDesigns / sizeof kDesigns[0];
  // Already made (they outlive scenes): hand back the same ones.
  for (std::size_t i = 0; i < kCount; ++i)
    for (platform::GameObject* r : engine.Roots())
      if (r->IsTemplate() && r->Name() == std::string("Skin ") + kDesigns[i].name) skins.push_back(r);
  if (skins.size() == kCount) return skins;
  skins.clear();
  for (const SkinDesign& d : kDesigns) {
    platform::GameObject& skin = engine.CreateTemplate(std::string("Skin ") + d.name);
    skin.SetLayer(layer);
    auto material = platform::MakeMaterial(d.name, platform::kWhite);
    material->gloss = d.gloss;
    // Built when first drawn: the menu's first frame shows one ball at most.
    skin.AddComponent<platform::MeshRenderer>(platform::Mesh::Made(d.name, d.mesh), material);
    engine.KeepOnLoad(skin);
    skins.push_back(&skin);
  }
  return skins;
}

}  // namespace scenes
