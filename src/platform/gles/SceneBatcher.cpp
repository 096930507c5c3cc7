/*
 * Turns the scene's object tree into one pass per active camera, each a list of batches that index
 * a single instance array shared by the passes. Build walks the tree once into a flat item list,
 * then for each camera sorts the visible items, cuts them into runs that share a draw call, and
 * orders those runs. These three steps must run in that sequence, because they hand the draw
 * order, item depths and nearest batch depths to one another through member scratch buffers.
 */
#include "platform/gles/SceneBatcher.h"

#include "platform/Engine.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace platform::gles {

namespace {
// Static, so the items can keep a plain pointer to it.
const Material& DefaultMaterial() {
  static const Material m;
  return m;
}
}  // namespace

std::size_t SceneBatcher::BatchCount() const {
  std::size_t n = 0;
  for (const Pass& p : passes_) n += p.batches.size();
  return n;
}

glm::mat4 SceneBatcher::Projection(const Camera& c, float aspect) {
  // The clamps keep the divisions below finite: near stays positive, far stays beyond near, and
  // the angle stays short of 180 degrees.
  const float n = std::max(c.nearClip, 1e-4f);
  const float f = std::max(c.farClip, n * 1.001f);
  const float t = 1.0f / std::tan(glm::radians(std::clamp(c.fieldOfView, 1.0f, 179.0f)) * 0.5f);
  glm::mat4 m(0.0f);
  m[0][0] = t / std::max(aspect, 1e-4f);
  m[1][1] = t;
  // Camera space looks along +z: depth z maps to w = z, and near..far to -1..1.
  m[2][2] = (f + n) / (f - n);
  m[2][3] = 1;
  // With near 1 and far 3 the two depth terms are 2 and -3: z = 1 gives -1 / 1 = -1, and z = 3
  // gives 3 / 3 = 1.
  m[3][2] = -2 * f * n / (f - n);
  return m;
}

// Built from position and rotation alone, so a scaled camera object does not scale the picture.
glm::mat4 SceneBatcher::View(const Camera& c) {
  const Transform& t = c.transform();
  const glm::mat4 world = glm::translate(glm::mat4(1), t.Position()) * glm::mat4_cast(t.Rotation());
  return glm::inverse(world);
}

float SceneBatcher::Radius(const MeshPtr& mesh) {
  auto it = radii_.find(mesh.get());
  // The address alone is no proof, since a new mesh may be allocated where a dead one was; the
  // weak pointer must still lead to this very mesh.
  if (it != radii_.end() && it->second.mesh.lock() == mesh) return it->second.radius;
  float r = 0;
  for (const Vec3& p : mesh->Shape().positions) r = std::max(r, glm::length(p));
  if (radii_.size() > 4096) radii_.clear();  // forget meshes long gone
  radii_[mesh.get()] = {mesh, r};
  return r;
}

// An inactive object hides its whole subtree, while a disabled or missing renderer hides only
// itself and the children are still visited. Scales multiply axis by axis, so a rotated child of
// an unevenly scaled parent is not sheared.
void SceneBatcher::Collect(GameObject& o, glm::vec3 p, glm::quat r, glm::vec3 s) {
  if (!o.ActiveSelf()) return;
  const Transform& t = o.transform();
  const glm::vec3 wp = p + r * (s * t.localPosition);
  const glm::quat wr = r * t.localRotation;
  const glm::vec3 ws = s * t.localScale;
  for (const auto& c : o.Components()) {
    auto* mr = dynamic_cast<const MeshRenderer*>(c.get());
    if (!mr || !mr->enabled || !mr->mesh || mr->mesh->Shape().positions.empty()) continue;
    const Material* m = mr->SharedMaterial() ? mr->SharedMaterial().get() : &DefaultMaterial();
    items_.push_back({mr, m, wp, ws, wr, o.Layer()});
  }
  for (Transform* child : t.Children()) Collect(child->gameObject(), wp, wr, ws);
}

void SceneBatcher::Build(Engine& engine, int width, int height) {
  items_.clear();
  passes_.clear();
  instances_.clear();
  for (GameObject* root : engine.Roots())
    if (!root->IsTemplate()) Collect(*root, glm::vec3(0), glm::quat(1, 0, 0, 0), glm::vec3(1));

  cameras_.clear();
  for (const Camera* c : engine.Cameras())
    if (c->IsActiveAndEnabled()) cameras_.push_back(c);
  // Lower depth comes first; cameras of equal depth keep the engine's order.
  std::stable_sort(cameras_.begin(), cameras_.end(),
                   [](const Camera* a, const Camera* b) { return a->depth < b->depth; });

  const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
  for (const Camera* cam : cameras_) {
    Pass pass;
    pass.camera = cam;
    pass.view = View(*cam);
    pass.projection = Projection(*cam, aspect);
    pass.background = cam->background;
    pass.clearDepthOnly = cam->clearDepthOnly;
    pass.fogEnd = cam->farClip;
    // Without a fog end of its own, a camera's fog starts 60% of the way from near to far: near 1
    // and far 101 give 61.
    pass.fogStart = cam->nearClip + (cam->farClip - cam->nearClip) * 0.6f;
    if (cam->fogEnd > 0) {
      pass.fogEnd = cam->fogEnd;
      pass.fogStart = std::min(cam->fogStart, cam->fogEnd);
    }
    SortItems(pass);
    FillBatches(pass);
    OrderBatches(pass);
    passes_.push_back(std::move(pass));
  }
}

namespace {
bool Blended(const Material& m) { return m.color.a < 1.0f || m.decal; }
}  // namespace

void SceneBatcher::SortItems(const Pass& pass) {
  const Camera& cam = *pass.camera;
  order_.clear();
  // Indexed by item, not by place in the draw order. Entries of items this camera skips may be
  // left from another pass, so read only those listed in the order.
  depth_.resize(items_.size());
  for (std::uint32_t i = 0; i < items_.size(); ++i) {
    const Item& it = items_[i];
    // The range test must come before the shift, which is undefined for a layer outside 0..31.
    if (it.layer < 0 || it.layer > 31 || !(cam.cullingMask & (1u << it.layer))) continue;
    const glm::vec4 v = pass.view * glm::vec4(it.position, 1);
    // The largest axis scale bounds the sphere whichever way the mesh is turned: radius 2, scale
    // (1, -3, 1) and centre depth 10 put the far side at 16.
    const float scale = std::max({std::abs(it.scale.x), std::abs(it.scale.y), std::abs(it.scale.z)});
    // Blended: by the centre. Opaque: by the far side.
    depth_[i] = Blended(*it.material) ? v.z : v.z + Radius(it.renderer->mesh) * scale;
    order_.push_back(i);
  }
  auto blended = [&](std::uint32_t i) { return Blended(*items_[i].material); };
  // Opaque first, grouped by what shares a draw call; then the blended ones
  // from far to near so they composite correctly.
  std::sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) {
    const bool ba = blended(a), bb = blended(b);
    if (ba != bb) return !ba;
    if (ba) return depth_[a] > depth_[b];
    const Item &x = items_[a], &y = items_[b];
    if (x.renderer->mesh.get() != y.renderer->mesh.get()) return x.renderer->mesh.get() < y.renderer->mesh.get();
    if (x.material->unlit != y.material->unlit) return x.material->unlit < y.material->unlit;
    if (x.material->gloss != y.material->gloss) return x.material->gloss < y.material->gloss;
    if (x.material->glow != y.material->glow) return x.material->glow < y.material->glow;
    if (depth_[a] != depth_[b]) return depth_[a] < depth_[b];
    // The index settles full ties, so equal opaque items come out in the same order each time.
    return a < b;
  });
}

Instance SceneBatcher::MakeInstance(const Item& it) {
  const glm::mat3 rs = glm::mat3_cast(it.rotation) *
                       glm::mat3(glm::vec3(it.scale.x, 0, 0), glm::vec3(0, it.scale.y, 0), glm::vec3(0, 0, it.scale.z));
  Instance inst;
  for (int r = 0; r < 3; ++r) {
    float* row = r == 0 ? inst.row0 : r == 1 ? inst.row1 : inst.row2;
    // glm indexes columns first, so this writes the matrix out by rows, with the translation as
    // each row's fourth value.
    row[0] = rs[0][r];
    row[1] = rs[1][r];
    row[2] = rs[2][r];
    row[3] = it.position[r];
  }
  const Color& c = it.material->color;
  inst.color[0] = c.r;
  inst.color[1] = c.g;
  inst.color[2] = c.b;
  inst.color[3] = c.a;
  return inst;
}

void SceneBatcher::FillBatches(Pass& pass) {
  for (std::uint32_t i : order_) {
    const Item& it = items_[i];
    const Material& m = *it.material;
    const bool blend = Blended(m);
    // An odd number of negative scales flips the winding of the triangles; two cancel out, as (-1,
    // -1, 1) multiplies to 1.
    const bool mirrored = it.scale.x * it.scale.y * it.scale.z < 0;
    if (m.color.a <= 0) continue;
    Batch* b = pass.batches.empty() ? nullptr : &pass.batches.back();
    // Only the last batch is compared, so items merge only when the sort put them side by side.
    // Blended items thus keep their far-to-near order even where a later one matches an earlier
    // batch.
    if (!b || b->mesh.get() != it.renderer->mesh.get() || b->unlit != m.unlit || b->gloss != m.gloss ||
        b->glow != m.glow || b->blend != blend || b->decal != m.decal || b->mirrored != mirrored) {
      // The start offset counts from the beginning of the shared array: after a first pass of 5
      // instances, the second pass's first batch starts at 5.
      pass.batches.push_back({it.renderer->mesh, m.gloss, m.glow, m.unlit, blend, m.decal,
                              static_cast<std::uint32_t>(instances_.size()), 0, mirrored});
      b = &pass.batches.back();
    }
    instances_.push_back(MakeInstance(it));
    ++b->instanceCount;
    // Only a newly added batch gets the huge starting value; existing entries keep their minimum
    // so far.
    nearest_.resize(pass.batches.size(), 1e30f);
    nearest_[pass.batches.size() - 1] = std::min(nearest_[pass.batches.size() - 1], depth_[i]);
  }
}

void SceneBatcher::OrderBatches(Pass& pass) {
  // Opaque batches near to far by their nearest member; the blended ones keep their order after them.
  std::size_t opaque = 0;
  while (opaque < pass.batches.size() && !pass.batches[opaque].blend) ++opaque;
  batchOrder_.resize(opaque);
  for (std::size_t k = 0; k < opaque; ++k) batchOrder_[k] = static_cast<std::uint32_t>(k);
  std::stable_sort(batchOrder_.begin(), batchOrder_.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return nearest_[a] < nearest_[b]; });
  std::vector<Batch> sorted;
  sorted.reserve(pass.batches.size());
  // Moving batches leaves the instances where they are, since each batch carries its own offset.
  // Nearest depths 9 and 4 give the order 1, 0.
  for (std::uint32_t k : batchOrder_) sorted.push_back(std::move(pass.batches[k]));
  for (std::size_t k = opaque; k < pass.batches.size(); ++k) sorted.push_back(std::move(pass.batches[k]));
  pass.batches = std::move(sorted);
  // The next pass needs this empty, or its minimums would start from this camera's depths.
  nearest_.clear();
}

}  // namespace platform::gles
