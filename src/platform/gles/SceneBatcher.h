#pragma once
#include "platform/Render.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace platform {
class Engine;
}

namespace platform::gles {

// Per-object data of an instanced draw: the three rows of the object's
// world matrix and its material colour.
struct Instance {
  float row0[4], row1[4], row2[4];
  float color[4];
};

// Objects that draw the same mesh with the same surface response, as one draw call.
struct Batch {
  MeshPtr mesh;
  float gloss = 0;
  float glow = 0;
  bool unlit = false;
  bool blend = false;  // colour alpha below 1, or a decal: drawn after the opaque ones, far to near
  bool decal = false;
  std::uint32_t firstInstance = 0, instanceCount = 0;
  // Placed by a mirroring transform (an odd number of negative scales): its
  // faces turn the other way on screen, which matters to a one-sided mesh.
  bool mirrored = false;
};

// One camera's share of the frame.
struct Pass {
  const Camera* camera = nullptr;
  glm::mat4 view{1}, projection{1};
  Color background;
  bool clearDepthOnly = false;
  float fogStart = 0, fogEnd = 0;  // view depth where the fog begins and where it hides all
  std::vector<Batch> batches;
};

// Sorts the scene into draw calls: enabled cameras in ascending depth, each
// drawing the active, non-template mesh renderers of the layers in its mask.
// Opaque draws go near to far (by their far side, so a sky dome around
// everything comes last), letting the depth test skip hidden pixels early;
// blended ones far to near.
// World placement follows the scene graph's rule (position, rotation and
// per-axis scale multiplied down the tree). Knows nothing of OpenGL.
//
// Cameras look along their local +z with +y up on screen and +x to the right.
class SceneBatcher {
 public:
  void Build(Engine& engine, int width, int height);

  const std::vector<Pass>& Passes() const { return passes_; }
  const std::vector<Instance>& Instances() const { return instances_; }
  std::size_t BatchCount() const;

  // The camera's projection for a screen of this aspect (width over height).
  static glm::mat4 Projection(const Camera& camera, float aspect);
  static glm::mat4 View(const Camera& camera);

 private:
  struct Item {
    const MeshRenderer* renderer;
    const Material* material;
    glm::vec3 position, scale;
    glm::quat rotation;
    int layer;
  };
  void Collect(GameObject& o, glm::vec3 p, glm::quat r, glm::vec3 s);
  float Radius(const MeshPtr& mesh);
  // The steps of one camera's pass: the items it sees in drawing order
  // (order_, depth_), their batches and instances, then the batches' order.
  void SortItems(const Pass& pass);
  void FillBatches(Pass& pass);
  void OrderBatches(Pass& pass);
  static Instance MakeInstance(const Item& item);

  std::vector<Item> items_;
  std::vector<std::uint32_t> order_;
  std::vector<float> depth_;
  struct Bound {
    std::weak_ptr<const Mesh> mesh;
    float radius;
  };
  std::unordered_map<const Mesh*, Bound> radii_;
  std::vector<const Camera*> cameras_;
  std::vector<float> nearest_;
  std::vector<std::uint32_t> batchOrder_;
  std::vector<Pass> passes_;
  std::vector<Instance> instances_;
};

}  // namespace platform::gles
