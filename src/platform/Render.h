#pragma once
#include "platform/Math.h"
#include "platform/Object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// A shared rendering resource. Materials are compared by identity (the pointer),
// never by value.
struct Material {
  std::string name;
  Color color{1, 1, 1, 1};
  // Surface response for the renderer's simple light: 0 matte .. 1 glossy.
  float gloss = 0.3f;
  // How far the light is pulled towards a lit face's, 0 shaded .. 1 evenly
  // lit: for painted signs the player compares with the lit ball, which the
  // tube's dim light would otherwise darken out of step with it.
  float glow = 0;
  bool unlit = false;  // drawn in its flat colour (backgrounds, glows)
  // Drawn as flat signed-distance shapes lying on the surface behind them
  // (symbols): each vertex's normal carries the shape's coordinates instead,
  // x and y across the quad in -1..1 and z the shape (0 dot, 1 triangle,
  // 2 bar). White inside a dark rim of at least two pixels, blended after the
  // opaque geometry and pulled towards the viewer so it never fights the surface.
  bool decal = false;
};
using MaterialPtr = std::shared_ptr<Material>;

MaterialPtr MakeMaterial(std::string name, Color color);

// Triangle mesh in the object's local space.
//
// A mesh that costs something to build can be made by `Made`: it holds no
// vertices of its own, and its maker runs the first time its shape is asked
// for (Shape(), which whoever draws or measures it calls), so a scene pays
// only for the meshes it shows. Game thread only.
struct Mesh {
  std::string name;
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Color> colors;  // optional per-vertex tint, multiplied with the material colour
  std::vector<std::uint32_t> indices;
  // Only the faces turned towards the viewer can ever show: a closed solid
  // whose triangles are wound counter-clockwise seen from outside, viewed from
  // outside. The renderer then skips the others before it fills them.
  bool oneSided = false;

  static std::shared_ptr<const Mesh> Made(std::string name, std::function<std::shared_ptr<const Mesh>()> make);
  // The mesh whose vertices draw: this one, or the maker's.
  const Mesh& Shape() const;
  bool IsBuilt() const { return !make_; }

 private:
  mutable std::function<std::shared_ptr<const Mesh>()> make_;
  mutable std::shared_ptr<const Mesh> shape_;
};
using MeshPtr = std::shared_ptr<const Mesh>;

// Draws a mesh with a material. `SharedMaterial` is the material as authored
// (shared with every clone); `OwnMaterial` makes this renderer its own copy on
// first use, so changing it changes this object only.
class MeshRenderer : public ComponentOf<MeshRenderer> {
 public:
  MeshRenderer() = default;
  MeshRenderer(MeshPtr mesh, MaterialPtr material) : mesh(std::move(mesh)), material_(std::move(material)) {}
  MeshRenderer(const MeshRenderer& o) : ComponentOf(o), mesh(o.mesh), material_(o.material_) {}

  MeshPtr mesh;
  const MaterialPtr& SharedMaterial() const { return material_; }
  // Replaces the material this object draws with.
  void SetSharedMaterial(MaterialPtr m) {
    material_ = std::move(m);
    own_ = false;
  }
  Material& OwnMaterial();

 private:
  MaterialPtr material_;
  bool own_ = false;
};

// A camera of the scene. Cameras draw in ascending `depth`, each the render
// layers in its `cullingMask` (bit n = layer n).
class Camera : public ComponentOf<Camera> {
 public:
  float fieldOfView = 60;  // vertical, degrees
  float nearClip = 0.05f, farClip = 100;
  float depth = 0;
  std::uint32_t cullingMask = 0xFFFFFFFFu;
  bool clearDepthOnly = false;  // draws over the cameras before it instead of clearing
  Color background{0, 0, 0, 1};
  // View depths where fog into the background begins and where it hides all;
  // fogEnd 0 means the last 40 % of the far clip.
  float fogStart = 0, fogEnd = 0;
  bool isMain = false;

  // Width over height of the screen the camera draws to.
  float Aspect() const;
  // Screen pixels (origin bottom left) to viewport coordinates (0..1 across).
  Vec2 ScreenToViewport(Vec2 screen) const;
};

}  // namespace platform
