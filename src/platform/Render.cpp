#include "platform/Render.h"

#include "platform/Engine.h"

namespace platform {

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
