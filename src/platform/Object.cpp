#include "platform/Object.h"

#include "platform/Engine.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>
#include <thread>

namespace platform {

namespace {
struct Slot {
  GameObject* object = nullptr;
  std::uint32_t generation = 1;
  std::string lastName;  // of the object that left the slot last, for failures that name it
};
std::vector<Slot>& Slots() {
  static std::vector<Slot> slots;
  return slots;
}
std::vector<std::uint32_t>& FreeSlots() {
  static std::vector<std::uint32_t> free;
  return free;
}
std::size_t& Live() {
  static std::size_t live = 0;
  return live;
}
#ifndef NDEBUG
// The table is unguarded: a second thread would race the first on the slots.
bool OnOwnerThread() {
  static const std::thread::id owner = std::this_thread::get_id();
  return std::this_thread::get_id() == owner;
}
#endif
}  // namespace

ObjectId ObjectTable::Register(GameObject* object) {
  assert(OnOwnerThread() && "scene objects are made on one thread only");
  auto& slots = Slots();
  std::uint32_t index;
  if (!FreeSlots().empty()) {
    index = FreeSlots().back();
    FreeSlots().pop_back();
  } else {
    index = static_cast<std::uint32_t>(slots.size());
    slots.push_back({});
  }
  slots[index].object = object;
  ++Live();
  return {index, slots[index].generation};
}

void ObjectTable::Unregister(ObjectId id) {
  assert(OnOwnerThread() && "scene objects are destroyed on the thread that made them");
  auto& slots = Slots();
  if (id.index >= slots.size() || slots[id.index].generation != id.generation) return;
  // Called from the object's destructor, while its name is still there.
  slots[id.index].lastName = slots[id.index].object->Name();
  slots[id.index].object = nullptr;
  ++slots[id.index].generation;
  FreeSlots().push_back(id.index);
  --Live();
}

bool ObjectTable::Alive(ObjectId id) {
  assert(OnOwnerThread() && "references are followed on the thread that made their objects");
  auto& slots = Slots();
  return id.index < slots.size() && slots[id.index].generation == id.generation && slots[id.index].object;
}

GameObject* ObjectTable::Lookup(ObjectId id) { return Alive(id) ? Slots()[id.index].object : nullptr; }

std::size_t ObjectTable::LiveCount() { return Live(); }

std::string ObjectTable::DescribeDead(ObjectId id) {
  if (id.generation == 0) return "nothing";
  auto& slots = Slots();
  if (id.index < slots.size() && slots[id.index].generation == id.generation + 1)
    return "'" + slots[id.index].lastName + "'";
  return "an object destroyed earlier";
}

namespace detail {
void ThrowDeadReference(ObjectId id) {
  if (id.generation == 0) throw std::logic_error("an empty reference was followed");
  throw std::logic_error("a reference to " + ObjectTable::DescribeDead(id) + " was followed after it was destroyed");
}
}  // namespace detail

void ThrowMissing(std::string_view what) { throw std::logic_error(std::string(what)); }

// ---- Transform -------------------------------------------------------------

Vec3 Transform::Position() const {
  if (!parent_) return localPosition;
  // Root first, each level's rotation and scale carried down: one walk
  // instead of one per ancestor, the same operations in the same order.
  constexpr int kDepth = 32;
  const Transform* chain[kDepth];
  int n = 0;
  for (const Transform* t = this; t; t = t->parent_) {
    if (n == kDepth) return parent_->Position() + parent_->Rotation() * (parent_->LossyScale() * localPosition);
    chain[n++] = t;
  }
  const Transform* root = chain[--n];
  Vec3 position = root->localPosition, scale = root->localScale;
  Quat rotation = root->localRotation;
  while (n-- > 0) {
    const Transform* t = chain[n];
    position = position + rotation * (scale * t->localPosition);
    if (n == 0) break;
    rotation = rotation * t->localRotation;
    scale = scale * t->localScale;
  }
  return position;
}

void Transform::SetPosition(Vec3 world) {
  if (!parent_) {
    localPosition = world;
    return;
  }
  const Vec3 rel = glm::inverse(parent_->Rotation()) * (world - parent_->Position());
  const Vec3 s = parent_->LossyScale();
  localPosition = {s.x != 0 ? rel.x / s.x : 0, s.y != 0 ? rel.y / s.y : 0, s.z != 0 ? rel.z / s.z : 0};
}

Quat Transform::Rotation() const { return parent_ ? parent_->Rotation() * localRotation : localRotation; }

void Transform::SetRotation(Quat world) {
  localRotation = parent_ ? glm::normalize(glm::inverse(parent_->Rotation()) * world) : world;
}

Vec3 Transform::EulerAngles() const { return QuatToEuler(Rotation()); }
void Transform::SetEulerAngles(Vec3 degrees) { SetRotation(EulerToQuat(degrees)); }
Vec3 Transform::LocalEulerAngles() const { return QuatToEuler(localRotation); }
void Transform::SetLocalEulerAngles(Vec3 degrees) { localRotation = EulerToQuat(degrees); }

Vec3 Transform::LossyScale() const { return parent_ ? parent_->LossyScale() * localScale : localScale; }

Vec3 Transform::Right() const { return Rotation() * kRight; }
Vec3 Transform::Up() const { return Rotation() * kUp; }
Vec3 Transform::Forward() const { return Rotation() * kForward; }

void Transform::Rotate(Vec3 axis, float degrees, Space space) {
  if (space == Space::Self) {
    localRotation = localRotation * AngleAxis(degrees, axis);
  } else {
    SetRotation(AngleAxis(degrees, axis) * Rotation());
  }
}

void Transform::Translate(Vec3 delta, Space space) {
  SetPosition(Position() + (space == Space::Self ? Rotation() * delta : delta));
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  for (Transform* p = parent; p; p = p->parent_)
    if (p == this)
      throw std::logic_error("SetParent: '" + object_->Name() + "' cannot be put under its own descendant");
  const Vec3 pos = Position();
  const Quat rot = Rotation();
  const Vec3 scale = LossyScale();
  object_->engine().Reparent(*object_, parent);
  if (worldPositionStays) {
    SetPosition(pos);
    SetRotation(rot);
    const Vec3 ps = parent_ ? parent_->LossyScale() : Vec3(1);
    localScale = {ps.x != 0 ? scale.x / ps.x : 0, ps.y != 0 ? scale.y / ps.y : 0, ps.z != 0 ? scale.z / ps.z : 0};
  }
}

Transform* Transform::Find(std::string_view name) const {
  for (Transform* c : children_)
    if (c->gameObject().Name() == name) return c;
  return nullptr;
}

bool Transform::IsChildOf(const Transform& ancestor) const {
  for (const Transform* p = this; p; p = p->parent_)
    if (p == &ancestor) return true;
  return false;
}

// ---- Component and GameObject ----------------------------------------------

void ThrowNotCloneable(const std::string& objectName) {
  throw std::logic_error("'" + objectName + "' carries a component that cannot be cloned");
}

bool Component::IsActiveAndEnabled() const { return enabled && object_->ActiveInHierarchy(); }

GameObject::GameObject(Engine& engine, std::string name, bool isTemplate)
    : engine_(&engine), name_(std::move(name)), template_(isTemplate) {
  transform_.object_ = this;
  id_ = ObjectTable::Register(this);
}

GameObject::~GameObject() { ObjectTable::Unregister(id_); }

bool GameObject::ActiveInHierarchy() const {
  for (const Transform* t = &transform_; t; t = t->parent_)
    if (!t->object_->active_) return false;
  return true;
}

void GameObject::Attach(std::unique_ptr<Component> c) {
  c->object_ = this;
  Component* raw = c.get();
  components_.push_back(std::move(c));
  engine_->RegisterComponent(*raw);
}

}  // namespace platform
