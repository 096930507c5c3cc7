#include "platform/Render.h"

#include "platform/Engine.h"

namespace platform {

std::shared_ptr<const Mesh> Mesh::Made(std::string name, std::function<std::shared_ptr<const Mesh>()> make) {
  auto m = std::make_shared<Mesh>();
  m->name = std::move(name);
  m->make_ = std::move(make);
  return m;
}

const Mesh& Mesh::Shape() const {
  if (make_) {
    // Let go of the maker first: one that asks for its own shape gets the
    // empty mesh, not a second run of itself.
    auto make = std::move(make_);
    make_ = nullptr;
    shape_ = make();
  }
  return shape_ ? shape_->Shape() : *this;
}

MaterialPtr MakeMaterial(std::string name, Color color) {
  auto m = std::make_shared<Material>();
  m->name = std::move(name);
  m->color = color;
  return m;
}

Material& MeshRenderer::OwnMaterial() {
  if (!own_) {
    material_ = std::make_shared<Material>(material_ ? *material_ : Material{});
    material_->name += " (Instance)";
    own_ = true;
  }
  return *material_;
}

float Camera::Aspect() const {
  const auto& s = gameObject().engine().GetScreen();
  return s.height > 0 ? static_cast<float>(s.width) / static_cast<float>(s.height) : 1.0f;
}

Vec2 Camera::ScreenToViewport(Vec2 p) const {
  const auto& s = gameObject().engine().GetScreen();
  return {s.width > 0 ? p.x / static_cast<float>(s.width) : 0, s.height > 0 ? p.y / static_cast<float>(s.height) : 0};
}

}  // namespace platform
