/*
 * Implements the slot table behind object ids, the world-space maths of scene nodes, and the
 * attachment of components. A GameObject takes a slot in its constructor and gives it up in its
 * destructor, where the slot's generation moves on so that older ids stop matching. Nodes store
 * local placement alone: world values are worked out from the parent_ links at each read, and the
 * world setters undo the parent's values to get local ones. Nothing is cached, so a change to a
 * parent shows in its descendants at the next read.
 */
#include "platform/Object.h"

#include "platform/Engine.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>
#include <thread>

namespace platform {

namespace {
// Never freed: objects that outlive main (a static engine) still leave the
// table, and references read it to the end.
struct Table {
  // Indexed by ObjectId::index; detail::liveSlots points into this storage, and lastNames grows in
  // step with it.
  std::vector<detail::LiveSlot> slots;
  std::vector<std::string> lastNames;  // of the object that left each slot last, for failures that name it
  std::vector<std::uint32_t> free;
  std::size_t live = 0;
};
Table& TheTable() {
  static Table& table = *new Table;
  return table;
}
}  // namespace

#ifndef NDEBUG
// The table is unguarded: a second thread would race the first on the slots.
bool detail::OnOwnerThread() {
  static const std::thread::id owner = std::this_thread::get_id();
  return std::this_thread::get_id() == owner;
}
#endif

ObjectId ObjectTable::Register(GameObject* object) {
  assert(detail::OnOwnerThread() && "scene objects are made on one thread only");
  Table& table = TheTable();
  std::uint32_t index;
  if (!table.free.empty()) {
    index = table.free.back();
    table.free.pop_back();
  } else {
    index = static_cast<std::uint32_t>(table.slots.size());
    table.slots.push_back({});
    table.lastNames.emplace_back();
    // push_back may have moved the storage, and Alive reads through this pointer, so it must be
    // refreshed whenever a slot is added.
    detail::liveSlots = {table.slots.data(), table.slots.size()};
  }
  table.slots[index].object = object;
  ++table.live;
  // New slots start at generation 1, which leaves 0 to mean an id that never named an object.
  return {index, table.slots[index].generation};
}

void ObjectTable::Unregister(ObjectId id) {
  assert(detail::OnOwnerThread() && "scene objects are destroyed on the thread that made them");
  Table& table = TheTable();
  // A stale or repeated id stops here; going on would free a slot that may already hold another
  // object.
  if (id.index >= table.slots.size() || table.slots[id.index].generation != id.generation) return;
  detail::LiveSlot& slot = table.slots[id.index];
  // Called from the object's destructor, while its name is still there.
  table.lastNames[id.index] = slot.object->Name();
  slot.object = nullptr;
  // After the object with id {5, 1} goes, the next one in slot 5 gets {5, 2}, and the old id no
  // longer matches.
  ++slot.generation;
  table.free.push_back(id.index);
  --table.live;
}

std::size_t ObjectTable::LiveCount() { return TheTable().live; }

std::string ObjectTable::DescribeDead(ObjectId id) {
  if (id.generation == 0) return "nothing";
  const Table& table = TheTable();
  // One generation ahead means this id's object was the last to leave the slot, even if a new one
  // lives there now. Two ahead, lastNames holds a later object's name.
  if (id.index < table.slots.size() && table.slots[id.index].generation == id.generation + 1)
    return "'" + table.lastNames[id.index] + "'";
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

Vec3 Transform::ChainPosition() const {
  // Root first, each level's rotation and scale carried down: one walk
  // instead of one per ancestor, the same operations in the same order.
  constexpr int kDepth = 32;
  const Transform* chain[kDepth];
  int n = 0;
  for (const Transform* t = this; t; t = t->parent_) {
    // 32 nodes fit, this one included; a deeper chain recurses through the parent instead of
    // overrunning the array.
    if (n == kDepth) return parent_->Position() + parent_->Rotation() * (parent_->LossyScale() * localPosition);
    chain[n++] = t;
  }
  const Transform* root = chain[--n];
  Vec3 position = root->localPosition, scale = root->localScale;
  Quat rotation = root->localRotation;
  while (n-- > 0) {
    const Transform* t = chain[n];
    position = position + rotation * (scale * t->localPosition);
    // A node's own rotation and scale do not move its own origin, so the last pass needs neither.
    if (n == 0) break;
    rotation = rotation * t->localRotation;
    scale = scale * t->localScale;
  }
  return position;
}

void Transform::SetPositionUnder(Vec3 world) {
  const Vec3 rel = glm::inverse(parent_->Rotation()) * (world - parent_->Position());
  const Vec3 s = parent_->LossyScale();
  // Reverses position + rotation * (scale * local): with an unrotated parent at x = 10 and scale
  // 2, world 16 gives 6 / 2 = 3. An axis the parent scales to zero has no inverse and gets 0.
  localPosition = {s.x != 0 ? rel.x / s.x : 0, s.y != 0 ? rel.y / s.y : 0, s.z != 0 ? rel.z / s.z : 0};
}

Quat Transform::ChainRotation() const {
  // Root first, as the recursion parent->Rotation() * localRotation
  // multiplies, in one walk.
  constexpr int kDepth = 32;
  const Transform* chain[kDepth];
  int n = 0;
  for (const Transform* t = this; t; t = t->parent_) {
    if (n == kDepth) return parent_->Rotation() * localRotation;
    chain[n++] = t;
  }
  Quat rotation = chain[--n]->localRotation;
  while (n-- > 0) rotation = rotation * chain[n]->localRotation;
  return rotation;
}

void Transform::SetRotationUnder(Quat world) {
  localRotation = glm::normalize(glm::inverse(parent_->Rotation()) * world);
}

Vec3 Transform::EulerAngles() const { return QuatToEuler(Rotation()); }
void Transform::SetEulerAngles(Vec3 degrees) { SetRotation(EulerToQuat(degrees)); }
Vec3 Transform::LocalEulerAngles() const { return QuatToEuler(localRotation); }
void Transform::SetLocalEulerAngles(Vec3 degrees) { localRotation = EulerToQuat(degrees); }

// Multiplies scales per axis and ignores rotations, so it is only approximate when a rotated node
// sits under an unevenly scaled one.
Vec3 Transform::LossyScale() const { return parent_ ? parent_->LossyScale() * localScale : localScale; }

Vec3 Transform::Right() const { return Rotation() * kRight; }
Vec3 Transform::Up() const { return Rotation() * kUp; }
Vec3 Transform::Forward() const { return Rotation() * kForward; }

void Transform::Rotate(Vec3 axis, float degrees, Space space) {
  if (space == Space::Self) {
    // Multiplying on the right turns about the node's own axes; on the left, as below, about the
    // axes of the world.
    localRotation = localRotation * AngleAxis(degrees, axis);
  } else if (!parent_) {
    localRotation = AngleAxis(degrees, axis) * localRotation;
  } else {
    // SetRotation(AngleAxis(degrees, axis) * Rotation()) with the parent's
    // rotation walked once, not twice.
    const Quat above = parent_->Rotation();
    localRotation = glm::normalize(glm::inverse(above) * (AngleAxis(degrees, axis) * (above * localRotation)));
  }
}

void Transform::Translate(Vec3 delta, Space space) {
  SetPosition(Position() + (space == Space::Self ? Rotation() * delta : delta));
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  // Climbs from the new parent before anything changes: a cycle would make every walk along
  // parent_ endless.
  for (Transform* p = parent; p; p = p->parent_)
    if (p == this)
      throw std::logic_error("SetParent: '" + object_->Name() + "' cannot be put under its own descendant");
  // The world placement has to be read while the old parent chain still stands.
  const Vec3 pos = Position();
  const Quat rot = Rotation();
  const Vec3 scale = LossyScale();
  object_->engine().Reparent(*object_, parent);
  if (worldPositionStays) {
    SetPosition(pos);
    SetRotation(rot);
    const Vec3 ps = parent_ ? parent_->LossyScale() : Vec3(1);
    // World scale 6 under a parent of scale 3 becomes local 2; a zero parent axis gives 0.
    localScale = {ps.x != 0 ? scale.x / ps.x : 0, ps.y != 0 ? scale.y / ps.y : 0, ps.z != 0 ? scale.z / ps.z : 0};
  }
}

Transform* Transform::Find(std::string_view name) const {
  for (Transform* c : children_)
    if (c->gameObject().Name() == name) return c;
  return nullptr;
}

// A node counts as a child of itself, since the walk starts at this.
bool Transform::IsChildOf(const Transform& ancestor) const {
  for (const Transform* p = this; p; p = p->parent_)
    if (p == &ancestor) return true;
  return false;
}

// ---- Component and GameObject ----------------------------------------------

void ThrowNotCloneable(const std::string& objectName) {
  throw std::logic_error("'" + objectName + "' carries a component that cannot be cloned");
}

GameObject::GameObject(Engine& engine, std::string name, bool isTemplate)
    : engine_(&engine), name_(std::move(name)), template_(isTemplate) {
  transform_.object_ = this;
  id_ = ObjectTable::Register(this);
}

GameObject::~GameObject() { ObjectTable::Unregister(id_); }

// The owner is set before the engine sees the component, and raw is taken before the move empties
// c. It stays valid as components_ grows, because the vector moves only the owning pointers.
void GameObject::Attach(std::unique_ptr<Component> c) {
  c->object_ = this;
  Component* raw = c.get();
  components_.push_back(std::move(c));
  engine_->RegisterComponent(*raw);
}

}  // namespace platform
