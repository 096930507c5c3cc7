#pragma once
#include "platform/Math.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace platform {

class Engine;
class GameObject;
class Component;

// Identity of a live object: the slot index and the slot's generation, which
// changes when the object is freed, so a stale id never matches a new object.
struct ObjectId {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  friend bool operator==(const ObjectId&, const ObjectId&) = default;
};

namespace detail {
// The part of the object table every reference reads when it is followed,
// dozens of times a frame: kept apart from the names of the dead and read
// inline, since a call for each follow cost a fifth of a frame.
struct LiveSlot {
  GameObject* object = nullptr;
  std::uint32_t generation = 1;
};
struct LiveSlots {
  const LiveSlot* data = nullptr;
  std::size_t size = 0;
};
inline LiveSlots liveSlots;  // points into the table's own storage, updated as it grows
#ifndef NDEBUG
bool OnOwnerThread();
#endif
}  // namespace detail

// Process-wide table of live objects; references ask it whether their object still exists.
// Single-threaded, like everything that touches scene objects: the engine
// runs every tick, task and event on the thread that made it, and the table
// has no lock. Builds with assertions (the sanitize preset) check that every
// call comes from the thread of the first one.
class ObjectTable {
 public:
  static ObjectId Register(GameObject* object);
  static void Unregister(ObjectId id);
  static bool Alive(ObjectId id) {
    assert(detail::OnOwnerThread() && "references are followed on the thread that made their objects");
    const detail::LiveSlots& slots = detail::liveSlots;
    return id.index < slots.size && slots.data[id.index].generation == id.generation && slots.data[id.index].object;
  }
  static GameObject* Lookup(ObjectId id) { return Alive(id) ? detail::liveSlots.data[id.index].object : nullptr; }
  static std::size_t LiveCount();
  // How a failure names the object of a dead id: its name while the table
  // still knows it (the slot has not lost another object since), else a
  // phrase. An id that never named an object is "nothing".
  static std::string DescribeDead(ObjectId id);
};

// A node of the scene graph: local placement relative to the parent, children in
// creation order. Every GameObject carries exactly one.
class Transform {
 public:
  GameObject& gameObject() const { return *object_; }

  Vec3 localPosition{0, 0, 0};
  Quat localRotation{1, 0, 0, 0};
  Vec3 localScale{1, 1, 1};

  // A root's placement is its local one: read and written inline, since
  // the frame's views place dozens of roots each frame.
  Vec3 Position() const { return parent_ ? ChainPosition() : localPosition; }
  void SetPosition(Vec3 world) {
    if (parent_)
      SetPositionUnder(world);
    else
      localPosition = world;
  }
  Quat Rotation() const { return parent_ ? ChainRotation() : localRotation; }
  void SetRotation(Quat world) {
    if (parent_)
      SetRotationUnder(world);
    else
      localRotation = world;
  }
  Vec3 EulerAngles() const;  // world, each in [0, 360)
  void SetEulerAngles(Vec3 degrees);
  Vec3 LocalEulerAngles() const;
  void SetLocalEulerAngles(Vec3 degrees);
  Vec3 LossyScale() const;

  Vec3 Right() const;    // world direction of local +x
  Vec3 Up() const;       // world direction of local +y
  Vec3 Forward() const;  // world direction of local +z

  enum class Space { Self, World };
  // Turns about `axis` by `degrees`; a Self axis is in this node's own frame.
  void Rotate(Vec3 axis, float degrees, Space space = Space::Self);
  // Moves by `delta`; a Self delta is in this node's own frame.
  void Translate(Vec3 delta, Space space = Space::Self);

  Transform* Parent() const { return parent_; }
  // Attaches under `parent` (nullptr for the scene root); with worldPositionStays
  // the world placement is kept and the local one recomputed.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  std::size_t ChildCount() const { return children_.size(); }
  Transform& Child(std::size_t index) const { return *children_.at(index); }
  Transform* Find(std::string_view directChildName) const;
  const std::vector<Transform*>& Children() const { return children_; }
  bool IsChildOf(const Transform& ancestor) const;

 private:
  friend class GameObject;
  friend class Engine;
  // The same for a node with a parent.
  Vec3 ChainPosition() const;
  void SetPositionUnder(Vec3 world);
  Quat ChainRotation() const;
  void SetRotationUnder(Quat world);
  GameObject* object_ = nullptr;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
};

// Maps originals to their copies while an object tree is cloned, so that a
// component's references into the cloned tree can follow it.
class CloneMap {
 public:
  void Add(const void* original, void* copy) { map_[original] = copy; }
  template <class T>
  T* Find(const T* original) const {
    auto it = map_.find(original);
    return it == map_.end() ? nullptr : static_cast<T*>(it->second);
  }

 private:
  std::unordered_map<const void*, void*> map_;
};

// Base of every behaviour attached to an object. Start runs once before the
// object's first frame tick; Update on every frame while the object is active in
// the hierarchy. Components are ticked in creation order.
class Component {
 public:
  Component() = default;
  Component(const Component&) : object_(nullptr) {}
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  virtual void Start() {}
  virtual void Update() {}
  // Copy of this component for a clone of its object. Use ComponentOf<T> to get it.
  virtual std::unique_ptr<Component> CloneComponent() const = 0;
  // After a whole tree has been cloned: point references into the tree at the copies.
  virtual void RemapReferences(const CloneMap&) {}

  GameObject& gameObject() const { return *object_; }
  Transform& transform() const;
  bool enabled = true;
  // True when enabled and the object is active in the hierarchy.
  bool IsActiveAndEnabled() const;
  // Whether the class has a Start or an Update of its own: the engine walks
  // only those every frame, so the many widgets and renderers that do
  // nothing per frame cost nothing per frame.
  virtual bool HasStart() const { return true; }
  virtual bool HasUpdate() const { return true; }

 private:
  friend class GameObject;
  friend class Engine;
  GameObject* object_ = nullptr;
  bool started_ = false;
};

// Gives a component class its clone operation through its copy constructor.
template <class Derived, class Base = Component>
class ComponentOf : public Base {
 public:
  using Base::Base;
  std::unique_ptr<Component> CloneComponent() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
  bool HasStart() const override { return !std::is_same_v<decltype(&Derived::Start), void (Component::*)()>; }
  bool HasUpdate() const override { return !std::is_same_v<decltype(&Derived::Update), void (Component::*)()>; }
};

// A component that belongs to one scene object and is never cloned (controllers
// and other run-time owners). Cloning an object that carries one is a fault.
template <class Derived, class Base = Component>
class SceneComponent : public Base {
 public:
  using Base::Base;
  std::unique_ptr<Component> CloneComponent() const override;
  bool HasStart() const override { return !std::is_same_v<decltype(&Derived::Start), void (Component::*)()>; }
  bool HasUpdate() const override { return !std::is_same_v<decltype(&Derived::Update), void (Component::*)()>; }
};

// An object of a scene: a name, an active flag, a render layer, a node and components.
class GameObject {
 public:
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  ~GameObject();

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  bool ActiveSelf() const { return active_; }
  bool ActiveInHierarchy() const {
    for (const Transform* t = &transform_; t; t = t->parent_)
      if (!t->object_->active_) return false;
    return true;
  }
  void SetActive(bool active) { active_ = active; }
  int Layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }
  bool IsTemplate() const { return template_; }
  ObjectId Id() const { return id_; }
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  Engine& engine() const { return *engine_; }

  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    Attach(std::move(c));
    return ref;
  }
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  // Components of type T on this object and its descendants, depth first;
  // with activeOnly, inactive descendants (and their subtrees) are skipped.
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool activeOnly) const {
    if (activeOnly && !active_) return;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (Transform* child : transform_.children_) child->gameObject().GetComponentsInChildren(out, activeOnly);
  }
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

 private:
  friend class Engine;
  GameObject(Engine& engine, std::string name, bool isTemplate);
  void Attach(std::unique_ptr<Component> c);

  Engine* engine_;
  std::string name_;
  bool active_ = true;
  bool template_ = false;
  bool destroyPending_ = false;
  bool keepOnLoad_ = false;
  int layer_ = 0;
  ObjectId id_;
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
};

inline Transform& Component::transform() const { return object_->transform(); }
inline bool Component::IsActiveAndEnabled() const { return enabled && object_->ActiveInHierarchy(); }

[[noreturn]] void ThrowNotCloneable(const std::string& objectName);
[[noreturn]] void ThrowMissing(std::string_view what);
template <class Derived, class Base>
std::unique_ptr<Component> SceneComponent<Derived, Base>::CloneComponent() const {
  ThrowNotCloneable(this->gameObject().Name());
}

namespace detail {
inline ObjectId OwnerId(const GameObject* o) { return o->Id(); }
inline ObjectId OwnerId(const Transform* t) { return t->gameObject().Id(); }
inline ObjectId OwnerId(const Component* c) { return c->gameObject().Id(); }
// The contained failure of following a reference to an object that is gone.
[[noreturn]] void ThrowDeadReference(ObjectId id);
}  // namespace detail

// A reference to a scene object, node or component that may outlive it: Get()
// gives nullptr once the object has been destroyed, never a dangling pointer;
// -> and * on a dead or empty reference throw a failure that names the object,
// which the frame contains like any other.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p) {
    if (p) id_ = detail::OwnerId(p);
  }
  Ref(T& p) : Ref(&p) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : ptr_(other.Unchecked()), id_(other.Id()) {}

  T* Get() const { return ptr_ && ObjectTable::Alive(id_) ? ptr_ : nullptr; }
  explicit operator bool() const { return Get() != nullptr; }
  T* operator->() const { return &Follow(); }
  T& operator*() const { return Follow(); }
  bool operator==(const Ref& o) const { return Get() == o.Get(); }
  // The stored pointer without the existence test; only for identity and remapping.
  T* Unchecked() const { return ptr_; }
  ObjectId Id() const { return id_; }
  // Follows a clone: a reference into the cloned tree is pointed at the copy.
  void Remap(const CloneMap& map) {
    if (T* copy = map.Find(ptr_)) *this = Ref(copy);
  }

 private:
  T& Follow() const {
    T* p = Get();
    if (!p) detail::ThrowDeadReference(id_);
    return *p;
  }

  T* ptr_ = nullptr;
  ObjectId id_;
};

// The object `ref` names; when it is gone, a contained failure that says
// `missing` ("the run has no player"), for code that knows what the object is for.
template <class T>
T& Need(const Ref<T>& ref, std::string_view missing) {
  T* p = ref.Get();
  if (!p) ThrowMissing(missing);
  return *p;
}

}  // namespace platform
