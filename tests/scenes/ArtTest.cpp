#include "net/Main.h"
#include "platform/Render.h"
#include "scenes/Art.h"
#include "scenes/ArtMenu.h"
#include "scenes/TrackMeshes.h"
#include "support/MenuWorld.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

using namespace platform;
using testing_support::TestWorld;

TEST(ArtTest, SkinsAreDistinctWhiteBallsOfTheBallRadiusMadeOnce) {
  TestWorld w;
  const auto skins = scenes::MakeSkinTemplates(w.engine, 8);
  ASSERT_GE(skins.size(), 5u);
  std::set<const Mesh*> meshes;
  std::set<std::string> names;
  for (GameObject* skin : skins) {
    EXPECT_TRUE(skin->IsTemplate());
    EXPECT_EQ(skin->Layer(), 8);
    auto* mr = skin->GetComponent<MeshRenderer>();
    ASSERT_NE(mr, nullptr) << skin->Name() << ": the root holds the material the game dyes";
    EXPECT_TRUE(ColorEquals(mr->SharedMaterial()->color, kWhite));
    const Mesh& m = mr->mesh->Shape();
    ASSERT_EQ(m.colors.size(), m.positions.size());
    ASSERT_EQ(m.normals.size(), m.positions.size());
    float rmax = 0, cmin = 1, cmax = 0;
    for (std::size_t i = 0; i < m.positions.size(); ++i) {
      rmax = std::max(rmax, glm::length(m.positions[i]));
      cmin = std::min(cmin, m.colors[i].r);
      cmax = std::max(cmax, m.colors[i].r);
    }
    // The Planet's ring is part of its mesh, so that it draws with the root's material.
    const float reach = skin->Name() == "Skin Planet" ? scenes::kSkinRadius * 1.75f : scenes::kSkinRadius;
    EXPECT_NEAR(rmax, reach, 1e-4f) << skin->Name();
    EXPECT_GT(cmax - cmin, 0.1f) << skin->Name() << " shows a pattern as it spins";
    for (std::uint32_t i : m.indices) ASSERT_LT(i, m.positions.size());
    for (Transform* c : skin->transform().Children()) EXPECT_EQ(c->gameObject().Layer(), 8);
    meshes.insert(&m);
    names.insert(skin->Name());
  }
  EXPECT_EQ(meshes.size(), skins.size());
  EXPECT_EQ(names.size(), skins.size());

  // A clone (the ball of a run) is no template, and its own material leaves the template white.
  GameObject& ball = w.engine.Clone(*skins[1]);
  EXPECT_FALSE(ball.IsTemplate());
  ball.GetComponent<MeshRenderer>()->OwnMaterial().color = {1, 0, 0, 1};
  EXPECT_TRUE(ColorEquals(skins[1]->GetComponent<MeshRenderer>()->SharedMaterial()->color, kWhite));

  // They outlive scene loads, and asking again (every menu visit) hands back the same ones.
  w.engine.RegisterScene(0, [](Engine&) {});
  w.engine.LoadScene(0);
  w.Frames(1);
  EXPECT_EQ(scenes::MakeSkinTemplates(w.engine, 8), skins);
}

// A one-sided mesh is drawn from the side its faces are wound towards: each
// face of one must be wound towards its normals (they point out of the
// solid), or the renderer drops the side the player sees. Skins with a flat
// part seen from both sides (the Planet's ring) are drawn two-sided.
TEST(ArtTest, OneSidedMeshesWindEveryFaceTowardsItsNormals) {
  TestWorld w;
  std::vector<std::pair<std::string, MeshPtr>> meshes;
  for (GameObject* skin : scenes::MakeSkinTemplates(w.engine, 8))
    meshes.emplace_back(skin->Name(), skin->GetComponent<MeshRenderer>()->mesh);
  for (std::uint8_t mask = 0; mask < 16; ++mask)
    meshes.emplace_back("field " + std::to_string(mask), scenes::FieldMesh(mask));
  int oneSided = 0;
  for (const auto& [name, mesh] : meshes) {
    const Mesh& m = mesh->Shape();
    EXPECT_EQ(m.oneSided, name != "Skin Planet") << name;
    if (!m.oneSided) continue;
    ++oneSided;
    for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
      const std::uint32_t a = m.indices[i], b = m.indices[i + 1], c = m.indices[i + 2];
      const Vec3 wound = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
      if (glm::length(wound) < 1e-9f) continue;  // a sliver at a pole turns no way
      ASSERT_GT(glm::dot(wound, m.normals[a] + m.normals[b] + m.normals[c]), 0) << name << ", face " << i / 3;
    }
  }
  EXPECT_GE(oneSided, 20);
}

TEST(ArtTest, MusicLoopsAreDistinctSeamlessAndMadeOnce) {
  const auto clips = scenes::MakeMusicClips(44100);
  ASSERT_EQ(clips.size(), 2u);
  for (const auto& c : clips) {
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->channels, 2);
    EXPECT_EQ(c->sampleRate, 44100);
    EXPECT_GT(c->Seconds(), 8.0);
    EXPECT_LT(c->Seconds(), 40.0);
    float peak = 0;
    double energy = 0;
    const std::size_t n = c->SampleCount();
    for (std::size_t i = 0; i < n; ++i) {
      const float v = c->Sample(i);
      ASSERT_TRUE(std::isfinite(v));
      peak = std::max(peak, std::abs(v));
      energy += static_cast<double>(v) * v;
    }
    EXPECT_LE(peak, 0.71f);
    EXPECT_GT(peak, 0.5f);
    // The jump from the last frame to the first is no bigger than the music's own steps.
    const float seam = std::abs(c->Sample(0) - c->Sample(n - 2));
    float typical = 0;
    for (std::size_t i = 2; i < n; i += 2) typical = std::max(typical, std::abs(c->Sample(i) - c->Sample(i - 2)));
    EXPECT_LE(seam, typical) << c->name;
    EXPECT_GT(energy / static_cast<double>(n), 0.003) << c->name << " is not near silence";
  }
  EXPECT_NE(clips[0]->SampleCount(), clips[1]->SampleCount()) << "two different loops";
  EXPECT_EQ(scenes::MakeMenuMusic(44100), clips[0]) << "made once";
  EXPECT_EQ(scenes::MakeGameMusic(44100), clips[1]);
}

// The menu's first frame shows none of these pictures and at most one of
// the balls: they are made when a window that shows them is drawn, and never
// while the scene is built.
TEST(ArtTest, BuildingTheMenuPaintsNoPictureAndBuildsNoBall) {
  testing_support::MenuWorld w("10010");
  w.Frames(2);
  for (GameObject* skin : scenes::MakeSkinTemplates(w.engine, 8)) {
    const MeshPtr& mesh = skin->GetComponent<MeshRenderer>()->mesh;
    EXPECT_FALSE(mesh->IsBuilt()) << skin->Name();
    EXPECT_FALSE(mesh->Shape().positions.empty()) << skin->Name();
  }
  const std::vector<SpritePtr> pictures = {
      scenes::MakeControlPicture(0), scenes::MakeControlPicture(1), scenes::MakeMusicIcon(false),
      scenes::MakeMusicIcon(true),   scenes::MakeChevron(true),     scenes::MakeChevron(false),
      scenes::MakeSymbolSprite(0),   scenes::MakeSymbolSprite(2),   scenes::MakeLockIcon()};
  for (const SpritePtr& p : pictures) {
    EXPECT_FALSE(p->IsPainted()) << p->name;
    const Sprite& picture = p->Picture();
    EXPECT_GT(picture.width, 0) << p->name;
    EXPECT_EQ(picture.pixels.size(), static_cast<std::size_t>(picture.width) * picture.height * 4) << p->name;
  }
}

// A run does not carry the menu's pictures: once the menu is left no one
// holds them (so their pixels and textures go), and a menu built again
// paints its own.
TEST(ArtTest, LeavingTheMenuLetsItsPicturesGo) {
  testing_support::MenuWorld w("10010");
  w.Frames(2);
  std::vector<std::weak_ptr<const Sprite>> held;
  for (const SpritePtr& p : {scenes::MakeControlPicture(0), scenes::MakeMusicIcon(true), scenes::MakeChevron(true)}) {
    EXPECT_GT(p->Picture().width, 0) << p->name;
    EXPECT_GT(p.use_count(), 1) << p->name << " is held by the menu";
    held.push_back(p);
  }
  w.engine.LoadScene(scenes::kGameScene);
  w.Frames(2);
  for (const auto& h : held) EXPECT_TRUE(h.expired());
  w.engine.LoadScene(scenes::kMenuScene);
  w.Frames(2);
  const SpritePtr again = scenes::MakeControlPicture(0);
  EXPECT_GT(again.use_count(), 1) << "held by the new menu";
  EXPECT_GT(again->Picture().width, 0);
}

// The loops are made as they play; their samples are the ones the game has
// always played, the digests of the 16-bit loops it once held whole. A loop
// changed on purpose changes its digest here.
TEST(ArtTest, MusicLoopsKeepTheirSamplesBitForBit) {
  const struct {
    platform::AudioClipPtr clip;
    const char* md5;
  } loops[] = {{scenes::MakeMenuMusic(44100), "c17f5b1511fa334dd0fd5043c60a97f0"},
               {scenes::MakeGameMusic(44100), "53ef1d2f0493f9eaa826002d9784eb66"}};
  for (const auto& loop : loops) {
    const AudioClip& made = loop.clip->Need();
    ASSERT_NE(made.stream, nullptr) << loop.clip->name << " is made as it plays";
    std::string bytes;
    bytes.reserve(made.SampleCount() * 2);
    for (std::size_t i = 0; i < made.SampleCount(); ++i) {
      const auto v = static_cast<std::uint16_t>(made.StreamSample(i));
      bytes += static_cast<char>(v & 0xff);
      bytes += static_cast<char>(v >> 8);
    }
    EXPECT_EQ(game::Main::Md5Sum(bytes), loop.md5) << loop.clip->name;
  }
}

TEST(ArtTest, BackgroundIsUnlitAndGlowsAheadAtTheAskedDistance) {
  TestWorld w;
  GameObject& sky = scenes::MakeBackground(w.engine, 30);
  std::vector<MeshRenderer*> parts;
  sky.GetComponentsInChildren(parts, true);
  ASSERT_GE(parts.size(), 1u);
  for (MeshRenderer* p : parts) EXPECT_TRUE(p->SharedMaterial()->unlit);
  const Vec3 s = sky.transform().LossyScale();
  // The glow's centre lies straight down the tube, just inside the far clip it asks for.
  const Vec3 centre = parts[0]->mesh->positions[0] * s;
  EXPECT_NEAR(centre.z, 0.97f * 30, 1e-3f);
  EXPECT_NEAR(glm::length(Vec2(centre.x, centre.y)), 0, 1e-5f);
  for (MeshRenderer* p : parts)
    for (const Vec3& v : p->mesh->positions) EXPECT_LE(glm::length(v * s), 30.0f + 1e-3f);
}

TEST(ArtTest, FontsComeFromTheSystemOrTheEnvironment) {
  const scenes::FontFiles f = scenes::FindFontFiles();
  ASSERT_FALSE(f.regular.empty()) << "scripts/setup installs fonts-comfortaa and fonts-dejavu-core";
  EXPECT_FALSE(f.bold.empty());
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  setenv("GYRO_FONT", dejavu.c_str(), 1);
  EXPECT_EQ(scenes::FindFontFiles().regular, dejavu);
  setenv("GYRO_FONT", "/no/such/font.ttf", 1);
  EXPECT_EQ(scenes::FindFontFiles().regular, f.regular) << "an unreadable override is passed over";
  unsetenv("GYRO_FONT");
}
