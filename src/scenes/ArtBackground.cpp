#include "scenes/Art.h"
#include "scenes/ArtMesh.h"

#include "platform/Engine.h"
#include "platform/Random.h"
#include "platform/Render.h"

#include <cmath>

namespace scenes {

using platform::Color;
using platform::Vec3;

namespace {

Color Mix(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}

// The glow where the tube runs to: a dim, cool haze far ahead whose rim fades
// into the night of the cameras' clear colour. It leads the eye down the tube
// and stays darker and greyer than the ball, the gates and the text. Everywhere else the sky is that clear
// colour, so a software rasteriser pays for the sky only inside the disc.
platform::MeshPtr SkyGlow() {
  const Color night = kSkyColor, haze{0.15f, 0.13f, 0.25f, 1}, core{0.24f, 0.21f, 0.36f, 1};
  const float radii[] = {0, 0.04f, 0.10f, 0.18f, 0.28f};
  const Color colours[] = {core, Mix(core, haze, 0.5f), haze, Mix(haze, night, 0.6f), night};
  constexpr int kSegments = 48;
  auto m = std::make_shared<platform::Mesh>();
  m->name = "sky glow";
  for (int r = 0; r < 5; ++r) {
    for (int k = 0; k < kSegments; ++k) {
      const float a = 6.2831853f * static_cast<float>(k) / kSegments;
      // On a sphere just inside the sky's radius, so the rim is no further than the centre.
      m->positions.push_back(glm::normalize(Vec3(radii[r] * std::cos(a), radii[r] * std::sin(a), 1)) * 0.97f);
      m->normals.push_back({0, 0, -1});
      m->colors.push_back(colours[r]);
    }
  }
  for (std::uint32_t r = 0; r + 1 < 5; ++r)
    for (std::uint32_t k = 0; k < kSegments; ++k) {
      const std::uint32_t k1 = (k + 1) % kSegments;
      const std::uint32_t a = r * kSegments + k, b = r * kSegments + k1;
      const std::uint32_t c = (r + 1) * kSegments + k, d = (r + 1) * kSegments + k1;
      m->indices.insert(m->indices.end(), {a, c, b, b, c, d});
    }
  return m;
}

platform::MeshPtr Stars(float radius) {
  // Small quads on the inside of the dome, each facing the centre; a fixed
  // seed so the sky is the same in every run.
  auto m = std::make_shared<platform::Mesh>();
  m->name = "stars";
  platform::Random random(20240611);
  auto unit = [&] { return static_cast<float>(random.Range(0, 1000000)) / 1000000.0f; };
  for (int i = 0; i < 600; ++i) {
    const float z = unit() * 2 - 1, a = unit() * 6.2831853f;
    const float s = std::sqrt(1 - z * z);
    const Vec3 d{s * std::cos(a), s * std::sin(a), z};
    const Vec3 side = glm::normalize(glm::cross(d, std::abs(d.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0)));
    const Vec3 up = glm::cross(side, d);
    const float size = radius * (0.0012f + 0.0032f * unit() * unit());
    const float b = 0.45f + 0.55f * unit();
    const float tint = unit();
    const Color c{b * (0.85f + 0.15f * tint), b * 0.9f, b * (1.0f - 0.1f * tint + 0.1f), 1};
    const Vec3 p = d * radius * 0.98f;
    const auto base = static_cast<std::uint32_t>(m->positions.size());
    for (Vec3 corner : {p - side * size - up * size, p + side * size - up * size, p + side * size + up * size,
                        p - side * size + up * size}) {
      m->positions.push_back(corner);
      m->normals.push_back(-d);
      m->colors.push_back(c);
    }
    m->indices.insert(m->indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  return m;
}

}  // namespace

platform::GameObject& MakeBackground(platform::Engine& engine, float radius) {
  static const platform::MeshPtr dome = SkyGlow();
  static const platform::MeshPtr stars = Stars(1);
  platform::GameObject& sky = engine.CreateObject("Background");
  sky.transform().localScale = {radius, radius, radius};
  auto skyMaterial = platform::MakeMaterial("Sky", platform::kWhite);
  skyMaterial->unlit = true;
  sky.AddComponent<platform::MeshRenderer>(dome, skyMaterial);
  platform::GameObject& starObject = engine.CreateObject("Stars", &sky.transform());
  auto starMaterial = platform::MakeMaterial("Stars", platform::kWhite);
  starMaterial->unlit = true;
  starObject.AddComponent<platform::MeshRenderer>(stars, starMaterial);
  return sky;
}

}  // namespace scenes
