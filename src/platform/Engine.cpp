/*
 * Runs the game's frames and owns what lives in them: the object trees, the component lists, the
 * tasks and the interface state. A frame takes input and time from the backend, loads a requested
 * scene, runs start hooks, dispatches the interface, ticks components, resumes tasks, draws and
 * paces. Changes that would disturb a running loop are put off: scene loads wait for the start of
 * a frame, Destroy for a flush, and finished tasks for a compaction. Game code runs through
 * Contained or a task's promise, so an exception ends one step and is reported. While a hold is
 * on, frames are drawn but time, ticks and tasks stand still.
 */
#include "platform/Engine.h"

#include "platform/Contained.h"
#include "platform/Preferences.h"
#include "platform/Render.h"
#include "platform/Ui.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace platform {

namespace {
// One per thread. FramePart sets it again each time, so several engines can take turns on a
// thread.
thread_local Engine* gCurrent = nullptr;
using detail::Contained;
}  // namespace

// The default turns the screen by swapping its sides: 1280 by 720 with code 1 becomes 720 by 1280.
// Code 5 matches neither line and leaves the size alone.
void Backend::ApplyOrientation(Engine& engine, int code) {
  const Screen& s = engine.GetScreen();
  const int longSide = std::max(s.width, s.height), shortSide = std::min(s.width, s.height);
  if (code == 1 || code == 2) engine.SetScreenSize(shortSide, longSide);
  if (code == 3 || code == 4) engine.SetScreenSize(longSide, shortSide);
}

namespace detail {
void SuspendOn(Task::promise_type& p, TaskWait wait, double seconds) {
  // The engine pointer is set by StartTask just before the first step, so a task without one has
  // no list to wait in.
  if (!p.engine) throw std::logic_error("a task awaited before it was started on an owner");
  p.engine->SuspendTask(p, wait, seconds);
}
}  // namespace detail

Engine::Engine(Backend& backend) : backend_(backend), previous_(gCurrent) {
  gCurrent = this;
  ticking_.reserve(64);
  pendingStart_.reserve(256);
  tasks_.reserve(32);
  pendingDestroy_.reserve(32);
}

Engine::~Engine() {
  // Tasks go first: the locals in their frames may still refer to objects, which are freed below.
  for (auto& t : tasks_)
    if (t.handle) t.handle.destroy();
  tasks_.clear();
  FreedComponents freed;
  while (!roots_.empty()) FreeTree(roots_.back(), freed);
  ForgetComponents(freed);
  // Engines can nest. The outer one becomes current again, unless another has taken over in the
  // meantime.
  if (gCurrent == this) gCurrent = previous_;
}

Engine& Engine::Current() {
  if (!gCurrent) throw std::logic_error("no engine is running");
  return *gCurrent;
}
bool Engine::HasCurrent() { return gCurrent != nullptr; }

// ---- scenes ----------------------------------------------------------------

void Engine::RegisterScene(int index, SceneBuilder builder) {
  if (index < 0) throw std::invalid_argument("scene index must not be negative");
  // Indices may be registered in any order. The gaps hold empty builders, which HasScene reports
  // as missing.
  if (static_cast<std::size_t>(index) >= scenes_.size()) scenes_.resize(static_cast<std::size_t>(index) + 1);
  scenes_[static_cast<std::size_t>(index)] = std::move(builder);
}

bool Engine::HasScene(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < scenes_.size() && scenes_[static_cast<std::size_t>(index)];
}

void Engine::LoadScene(int index) {
  if (!HasScene(index)) throw std::out_of_range("no scene with index " + std::to_string(index));
  // Only noted here, since the caller may belong to the scene that would be freed. Of several
  // requests before the next frame, the last one counts.
  pendingScene_ = index;
}

void Engine::DoSceneLoad() {
  // Taken and cleared before the builder runs, so a LoadScene call from inside the builder is kept
  // for the next frame.
  const int index = pendingScene_;
  pendingScene_ = -1;
  // The old scene goes at once: nothing of it is running at the start of a frame.
  FreedComponents freed;
  // Backwards, because FreeTree erases the root from roots_: the indices still to come do not
  // shift.
  for (std::size_t i = roots_.size(); i-- > 0;) {
    GameObject* root = roots_[i];
    if (!root->keepOnLoad_) FreeTree(root, freed);
  }
  ForgetComponents(freed);
  pendingDestroy_.clear();
  CompactTasks();
  Compact(ticking_);
  Compact(pendingStart_);
  hovered_ = nullptr;
  pressed_ = nullptr;
  focused_ = nullptr;
  sceneIndex_ = index;
  holdOnReturn_ = false;
  returnOverlay_ = nullptr;
  returnOverlayShown_ = false;
  recorder_.Abandon();
  if (trace_.On()) trace_.Emit("scene", {{"index", index}});
  // Contained turns an exception into a reported error, so a count that has risen is the only sign
  // that the build failed.
  const int errors = errorCount_;
  Contained(*this, "scene build", [&] { scenes_[static_cast<std::size_t>(index)](*this); });
  sceneBuildFailed_ = errorCount_ != errors;
}

// ---- objects ---------------------------------------------------------------

GameObject& Engine::NewObject(std::string name, Transform* parent, bool isTemplate) {
  // A child of a template is a template too, whatever the caller asked for. RegisterComponent
  // relies on this to keep whole template trees out of the running lists.
  const bool tmpl = isTemplate || (parent && parent->gameObject().IsTemplate());
  auto* o = new GameObject(*this, std::move(name), tmpl);
  if (parent) {
    o->transform_.parent_ = parent;
    parent->children_.push_back(&o->transform_);
  } else {
    roots_.push_back(o);
  }
  return *o;
}

GameObject& Engine::CreateObject(std::string name, Transform* parent) {
  return NewObject(std::move(name), parent, false);
}
GameObject& Engine::CreateTemplate(std::string name, Transform* parent) {
  return NewObject(std::move(name), parent, true);
}

// Copies one object and then its children, noting each original with its copy in the map. The copy
// of a template is a live object unless its new parent is a template. References inside the
// components still point at the originals until FinishClone runs.
GameObject& Engine::CloneTree(const GameObject& original, Transform* parent, CloneMap& map) {
  GameObject& copy = NewObject(original.name_, parent, false);
  copy.active_ = original.active_;
  copy.layer_ = original.layer_;
  copy.transform_.localPosition = original.transform_.localPosition;
  copy.transform_.localRotation = original.transform_.localRotation;
  copy.transform_.localScale = original.transform_.localScale;
  map.Add(&original, &copy);
  map.Add(&original.transform_, &copy.transform_);
  for (const auto& c : original.components_) {
    auto cc = c->CloneComponent();
    cc->enabled = c->enabled;
    map.Add(c.get(), cc.get());
    copy.Attach(std::move(cc));
  }
  for (Transform* child : original.transform_.children_) CloneTree(child->gameObject(), &copy.transform_, map);
  return copy;
}

// Runs once the whole tree is copied: a component may refer to an object that comes later in the
// tree, whose copy would not be in the map yet.
void Engine::FinishClone(GameObject& root, const CloneMap& map) {
  std::vector<Component*> list;
  root.GetComponentsInChildren(list, false);
  for (Component* c : list) c->RemapReferences(map);
}

GameObject& Engine::Clone(const GameObject& original) {
  const Transform& t = original.transform_;
  return Clone(original, t.Position(), t.Rotation());
}

// Keeps the original's local position, rotation and scale, now measured from the new parent.
GameObject& Engine::Clone(const GameObject& original, Transform* parent) {
  CloneMap map;
  GameObject& copy = CloneTree(original, parent, map);
  FinishClone(copy, map);
  return copy;
}

GameObject& Engine::Clone(const GameObject& original, Vec3 position, Quat rotation) {
  CloneMap map;
  GameObject& copy = CloneTree(original, nullptr, map);
  copy.transform_.localPosition = position;
  copy.transform_.localRotation = rotation;
  // The copy is a root and inherits no scale, so it takes the one the original has with its
  // parents counted in: a local 1 under a parent of 2 becomes 2.
  copy.transform_.localScale = original.transform_.LossyScale();
  FinishClone(copy, map);
  return copy;
}

// Only queues the object, which stays valid until the next FlushDestroy. The flag keeps its id
// from being queued twice.
void Engine::Destroy(GameObject& object) {
  if (object.destroyPending_) return;
  object.destroyPending_ = true;
  pendingDestroy_.push_back(object.Id());
}

void Engine::KeepOnLoad(GameObject& object) {
  // DoSceneLoad looks at the flag on roots only, so a child has to become a root to outlive its
  // scene.
  if (object.transform_.parent_) object.transform_.SetParent(nullptr, true);
  object.keepOnLoad_ = true;
}

// Moves the object between lists and leaves its local position as it is. It relies on every object
// being in exactly one list, its parent's children or roots_. The object goes to the end of the
// new list, which for interface elements means on top.
void Engine::Reparent(GameObject& object, Transform* parent) {
  Transform& t = object.transform_;
  if (t.parent_) {
    auto& siblings = t.parent_->children_;
    siblings.erase(std::find(siblings.begin(), siblings.end(), &t));
  } else {
    roots_.erase(std::find(roots_.begin(), roots_.end(), &object));
  }
  t.parent_ = parent;
  if (parent) {
    parent->children_.push_back(&t);
  } else {
    roots_.push_back(&object);
  }
}

void Engine::FreeObject(GameObject* object) {
  FreedComponents freed;
  FreeTree(object, freed);
  ForgetComponents(freed);
}

// Frees one object and its subtree. The engine's lists are cleared of its
// components afterwards, in one pass for a whole batch (ForgetComponents):
// searching them per object made freeing a scene cost the square of its size.
void Engine::FreeTree(GameObject* object, FreedComponents& freed) {
  Transform& t = object->transform_;
  while (!t.children_.empty()) FreeTree(&t.children_.back()->gameObject(), freed);
  // Objects mostly go last first (children, roots at a scene load): searching
  // from the back finds them at once.
  if (t.parent_) {
    auto& siblings = t.parent_->children_;
    // The base of a reverse iterator lies one past the element it stands for, hence the step back.
    siblings.erase(std::prev(std::find(siblings.rbegin(), siblings.rend(), &t).base()));
  } else {
    roots_.erase(std::prev(std::find(roots_.rbegin(), roots_.rend(), object).base()));
  }
  for (const auto& c : object->components_) {
    Component* raw = c.get();
    // The address outlives the object, which is deleted below. ForgetComponents only compares it
    // and never follows it, and has to run before a new component can be given the same address.
    freed.push_back(raw);
    // Mirrors RegisterComponent, which does not count the components of templates.
    if (!object->IsTemplate()) --componentCount_;
    if (auto* cam = dynamic_cast<Camera*>(raw))
      cameras_.erase(std::remove(cameras_.begin(), cameras_.end(), cam), cameras_.end());
  }
  componentsDirty_ = tasksDirty_ = true;
  delete object;
}

void Engine::ForgetComponents(FreedComponents& freed) {
  if (freed.empty()) return;
  std::sort(freed.begin(), freed.end());
  auto isFreed = [&freed](const Component* c) { return std::binary_search(freed.begin(), freed.end(), c); };
  // Entries are set to null and not erased, because RunStartHooks or the ticks may be walking
  // these lists by index. Compact removes the nulls later.
  for (Component*& c : ticking_)
    if (c && isFreed(c)) c = nullptr;
  for (Component*& c : pendingStart_)
    if (c && isFreed(c)) c = nullptr;
  for (auto& task : tasks_)
    if (isFreed(task.owner)) task.dead = true;
}

void Engine::FlushDestroy() {
  // By id: a parent freed earlier in this loop takes its subtree with it, and
  // the child's id then reads as gone.
  FreedComponents freed;
  freed.swap(freedScratch_);  // its storage, kept from the last frame; a nested free gets its own
  // The size is read anew each round, so an object queued while another is being freed still goes
  // in this pass.
  for (std::size_t i = 0; i < pendingDestroy_.size(); ++i)
    if (GameObject* o = ObjectTable::Lookup(pendingDestroy_[i])) FreeTree(o, freed);
  ForgetComponents(freed);
  freed.clear();
  freedScratch_.swap(freed);
  pendingDestroy_.clear();
  if (componentsDirty_) {
    Compact(ticking_);
    Compact(pendingStart_);
    componentsDirty_ = false;
  }
  if (tasksDirty_) CompactTasks();
}

GameObject* Engine::Find(std::string_view name, bool includeInactive) const {
  // Iterative depth-first walk without allocation for the common shallow case.
  struct Walker {
    std::string_view name;
    bool inactive;
    GameObject* Visit(GameObject* o) const {
      // An inactive object hides its whole subtree from the search, even children that are active
      // themselves.
      if (!inactive && !o->ActiveSelf()) return nullptr;
      if (o->Name() == name) return o;
      for (Transform* c : o->transform().Children())
        if (GameObject* f = Visit(&c->gameObject())) return f;
      return nullptr;
    }
  };
  Walker w{name, includeInactive};
  // Roots are searched in list order and a parent before its children, so with equal names the
  // first in that order is found.
  for (GameObject* r : roots_) {
    if (r->IsTemplate()) continue;
    if (GameObject* f = w.Visit(r)) return f;
  }
  return nullptr;
}

std::size_t Engine::ComponentCount() const { return componentCount_; }

void Engine::RegisterComponent(Component& c) {
  // Templates exist only to be cloned: their components never start, tick, draw as a camera or
  // count.
  if (c.gameObject().IsTemplate()) return;
  ++componentCount_;
  if (c.HasUpdate()) ticking_.push_back(&c);
  // Without a Start of its own there is nothing to wait for: it ticks from
  // its first frame active, as it would once started.
  if (c.HasStart())
    pendingStart_.push_back(&c);
  else
    c.started_ = true;
  if (auto* cam = dynamic_cast<Camera*>(&c)) cameras_.push_back(cam);
}

void Engine::Compact(std::vector<Component*>& list) {
  list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
}

// ---- tasks -----------------------------------------------------------------

void Engine::StartTask(Component& owner, Task task) {
  if (!task.Valid()) throw std::invalid_argument("StartTask: empty task");
  Task::Handle h = task.Release();
  // Has to be set before the first step, which may await at once and then needs the engine in
  // SuspendOn.
  h.promise().engine = this;
  // The owner's id is kept beside the pointer, so that a later check for a living owner need not
  // touch freed memory.
  tasks_.push_back({h, &owner, owner.gameObject().Id(), false});
  // Run the first step now; the entry is found again by handle because the
  // step may start further tasks and move the vector.
  ResumeOne(tasks_.back());
}

void Engine::ResumeOne(TaskEntry& entry) {
  Task::Handle h = entry.handle;
  // Clears the old wait. A step that suspends without setting a new one then matches no case in
  // ResumeTasks and is not resumed by mistake.
  h.promise().wait = TaskWait::None;
  h.resume();
  // `entry` may have moved if the step started tasks: look it up again.
  for (auto& e : tasks_) {
    if (e.handle != h) continue;
    // An exception was stored in the promise. It is thrown again here only to read its text, and
    // the task ends.
    if (h.promise().error) {
      std::exception_ptr err = h.promise().error;
      h.promise().error = nullptr;
      try {
        std::rethrow_exception(err);
      } catch (const std::exception& ex) {
        ReportError("task", ex.what());
      } catch (...) {
        ReportError("task", "unknown exception");
      }
      e.dead = true;
    }
    if (h.done()) e.dead = true;
    if (e.dead) tasksDirty_ = true;
    break;
  }
}

void Engine::StopAllTasks(const Component& owner) {
  for (auto& t : tasks_)
    if (t.owner == &owner && !t.dead) {
      // Marked and not destroyed, because a task may stop its own owner's tasks from within its
      // running step, and a running coroutine must not be destroyed. CompactTasks frees it later.
      t.dead = true;
      tasksDirty_ = true;
    }
}

std::size_t Engine::TaskCount(const Component& owner) const {
  return static_cast<std::size_t>(
      std::count_if(tasks_.begin(), tasks_.end(), [&](const TaskEntry& t) { return t.owner == &owner && !t.dead; }));
}

// Records when a task is due. Waiting for the end of the frame in frame 10 means the end of frame
// 10, but frame 11 if that phase is already running. A wait in seconds takes at least one frame,
// even for 0, and runs on scaled time: asked at 5.0 for 0.5, it ends in the first later frame
// whose time has reached 5.5.
void Engine::SuspendTask(Task::promise_type& p, TaskWait wait, double seconds) {
  p.wait = wait;
  const long long f = time_.frameCount;
  switch (wait) {
    case TaskWait::NextFrame: p.resumeFrame = f + 1; break;
    case TaskWait::EndOfFrame: p.resumeFrame = phase_ == Phase::EndOfFrame ? f + 1 : f; break;
    case TaskWait::Seconds:
      p.resumeFrame = f + 1;
      p.until = time_.time + seconds;
      break;
    case TaskWait::None: break;
  }
}

void Engine::ResumeTasks(Phase phase) {
  const long long f = time_.frameCount;
  // Index loop: steps may start tasks, which append (and run their first step at once).
  const std::size_t count = tasks_.size();
  for (std::size_t i = 0; i < count && i < tasks_.size(); ++i) {
    TaskEntry& e = tasks_[i];
    if (e.dead || !e.handle || e.handle.done()) continue;
    if (!ObjectTable::Alive(e.ownerId)) {
      // The task is dropped without another step, since its code would run on an owner that is
      // gone.
      e.dead = tasksDirty_ = true;
      continue;
    }
    const auto& p = e.handle.promise();
    bool due = false;
    if (phase == Phase::AfterTicks) {
      due = (p.wait == TaskWait::NextFrame && p.resumeFrame <= f) ||
            (p.wait == TaskWait::Seconds && p.resumeFrame <= f && time_.time >= p.until);
    } else if (phase == Phase::EndOfFrame) {
      due = p.wait == TaskWait::EndOfFrame && p.resumeFrame <= f;
    }
    if (due) ResumeOne(tasks_[i]);
  }
  if (tasksDirty_) CompactTasks();
}

// The place where stopped, finished and orphaned tasks lose their coroutine frames. The living
// ones move forward in order. No task may be in the middle of a step here, and no reference into
// tasks_ may be held across the call.
void Engine::CompactTasks() {
  tasksDirty_ = false;
  auto keep = tasks_.begin();
  for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
    if (!ObjectTable::Alive(it->ownerId)) it->dead = true;
    if (it->dead) {
      if (it->handle) it->handle.destroy();
    } else {
      *keep++ = *it;
    }
  }
  tasks_.erase(keep, tasks_.end());
}

// ---- screen and services ---------------------------------------------------

void Engine::SetScreenSize(int width, int height) {
  // Never below 1, so that the ratio of the sides is defined even for a window shrunk to nothing.
  screen_.width = std::max(1, width);
  screen_.height = std::max(1, height);
}

// The code the layout should use. With 1 asked for on a screen of 1280 by 720 the shape wins and
// the answer is 3. A square screen counts as portrait when no fixed code is asked for, and
// otherwise fits any of the four.
int Engine::Orientation() const {
  const int shape = screen_.height >= screen_.width ? 1 : 3;
  const int code = screen_.orientation;
  if (code < 1 || code > 4) return shape;
  // A screen that could not take the asked shape (a desktop window of a size
  // given on the command line) is laid out for the shape it has.
  if ((code <= 2 && screen_.width > screen_.height) || (code >= 3 && screen_.height > screen_.width)) return shape;
  return code;
}

void Engine::SetOrientation(int code) {
  screen_.orientation = code;
  backend_.ApplyOrientation(*this, code);
}

// The first active camera marked as main, else the first active one in the order they were
// registered, else null.
Camera* Engine::MainCamera() const {
  Camera* fallback = nullptr;
  for (Camera* c : cameras_) {
    if (!c->IsActiveAndEnabled()) continue;
    if (c->isMain) return c;
    if (!fallback) fallback = c;
  }
  return fallback;
}

void Engine::SetPreferences(Preferences* p) {
  prefs_ = p;
  if (!p) return;
  // The observer keeps a pointer to this engine, so the store must not report a change after the
  // engine is gone.
  p->SetObserver([this](const std::string& key, const std::string& value, bool isInt) {
    if (!trace_.On()) return;
    if (isInt) {
      // Numbers arrive as text and are turned back, so that the trace shows them as numbers.
      trace_.Emit("prefs", {{"key", key}, {"value", std::stoll(value)}});
    } else {
      trace_.Emit("prefs", {{"key", key}, {"value", value}});
    }
  });
}

Preferences& Engine::Prefs() const {
  if (!prefs_) throw std::logic_error("no preferences store is set up");
  return *prefs_;
}

Random& Engine::GetRandom() const {
  if (!random_) throw std::logic_error("no random source is set up");
  return *random_;
}

void Engine::ReportError(std::string_view where, std::string_view what) {
  // Counted even when nobody listens: DoSceneLoad tells a failed build by this number.
  ++errorCount_;
  if (trace_.On()) trace_.Emit("error", {{"where", where}, {"what", what}});
  if (onError) onError(std::string(where) + ": " + std::string(what));
}

// ---- user interface ----------------------------------------------------------

void Engine::PostUiAction(std::function<void()> action) { uiActions_.push_back(std::move(action)); }

InputField* Engine::FocusedInputField() const { return focused_.Get(); }

void Engine::Focus(InputField* field) {
  InputField* old = focused_.Get();
  if (old == field) return;
  // The new focus is in place before the old field ends its edit, so code run by EndEdit already
  // sees it. A null field just takes the focus away.
  focused_ = field;
  if (field) field->focused = true;
  if (old) Contained(*this, "end edit", [&] { old->EndEdit(); });
}

// Tests every enabled target under each active canvas and keeps the last one hit, which is the
// topmost. Edges count as inside. Elements for which ScreenRect returns false are passed over.
GameObject* Engine::RaycastUi(Vec2 screen) const {
  GameObject* hit = nullptr;
  std::vector<UiElement*>& elements = raycastScratch_;
  for (GameObject* r : roots_) {
    if (r->IsTemplate() || !r->ActiveSelf() || !r->GetComponent<Canvas>()) continue;
    elements.clear();
    r->GetComponentsInChildren(elements, true);
    for (UiElement* e : elements) {  // later in the tree is drawn on top
      if (!e->raycastTarget || !e->enabled) continue;
      Vec2 mn, mx;
      if (e->ScreenRect(mn, mx) && screen.x >= mn.x && screen.x <= mx.x && screen.y >= mn.y && screen.y <= mx.y)
        hit = &e->gameObject();
    }
  }
  return hit;
}

// Walks up to the nearest handler, so that a hit on a button's label reaches the button.
static PointerEvents* HandlerOf(GameObject* o) {
  for (Transform* t = o ? &o->transform() : nullptr; t; t = t->Parent())
    if (auto* p = t->gameObject().GetComponent<PointerEvents>()) return p;
  return nullptr;
}

// Stricter than HandlerOf: a handler that only reacts to hovering does not take a finger away from
// the game.
static bool TakesClicks(GameObject* o) {
  for (Transform* t = o ? &o->transform() : nullptr; t; t = t->Parent()) {
    if (t->gameObject().GetComponent<InputField>()) return true;
    if (auto* p = t->gameObject().GetComponent<PointerEvents>(); p && p->onClick) return true;
  }
  return false;
}

// Hides from the game the fingers that went down on a control. If finger 1 begins on a button and
// finger 2 beside it, the ticks see only finger 2. A claim also covers the frame in which the
// finger is lifted, so the game gets no end without a beginning.
void Engine::ClaimInterfaceTouches() {
  auto claimed = [this](int id) {
    return std::find(interfaceTouches_.begin(), interfaceTouches_.end(), id) != interfaceTouches_.end();
  };
  // A claim lasts while its finger is in the list; a finger that begins anew
  // under the same id is judged again below.
  std::size_t live = 0;
  for (int id : interfaceTouches_) {
    bool down = false;
    for (std::size_t i = 0; i < input_.touchCount; ++i) {
      const Touch& t = input_.touches[i];
      down = down || (t.fingerId == id && t.phase != TouchPhase::Began);
    }
    // Writes never pass the element being read, so the list can be shortened in place.
    if (down) interfaceTouches_[live++] = id;
  }
  interfaceTouches_.resize(live);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < input_.touchCount; ++i) {
    const Touch t = input_.touches[i];
    if (t.phase == TouchPhase::Began && TakesClicks(RaycastUi(t.position))) interfaceTouches_.push_back(t.fingerId);
    if (!claimed(t.fingerId)) input_.touches[kept++] = t;
  }
  input_.touchCount = kept;
}

void Engine::DispatchUi() {
  ClaimInterfaceTouches();
  if (input_.pointerPresent) DispatchPointer();
  NavigateUi();
  if (!uiActions_.empty()) {
    // Swapped out first: an action that posts another one appends to the other list, and that one
    // runs in the next frame.
    uiActionsRunning_.swap(uiActions_);
    for (auto& a : uiActionsRunning_) Contained(*this, "scripted input", a);
    uiActionsRunning_.clear();
  }
}

void Engine::DispatchPointer() {
  GameObject* hit = RaycastUi(input_.pointer);
  PointerEvents* handler = HandlerOf(hit);
  // While the keys have the focus, a pointer resting where it was leaves it
  // to them; moving onto another control takes it back.
  const bool moved = handler != lastHit_.Get();
  lastHit_ = handler;
  if (handler != hovered_.Get() && (moved || !keyFocusShown_)) Hover(handler);
  if (input_.pointerPressed) {
    pressed_ = handler;
    InputField* field = nullptr;
    for (Transform* t = hit ? &hit->transform() : nullptr; t && !field; t = t->Parent())
      field = t->gameObject().GetComponent<InputField>();
    // A press outside any input field passes null and so ends the current edit.
    Focus(field);
  }
  if (input_.pointerReleased) {
    PointerEvents* p = pressed_.Get();
    pressed_ = nullptr;
    // A click needs press and release on the same handler, so sliding off a button cancels it.
    // Both may come in one frame, since the press is handled above.
    if (p && p == handler && p->interactable && p->onClick && p->IsActiveAndEnabled())
      Contained(*this, "click", [&] { p->onClick(); });
  }
}

void Engine::Hover(PointerEvents* handler) {
  if (PointerEvents* old = hovered_.Get())
    if (old->onPointerExit) Contained(*this, "pointer exit", [&] { old->onPointerExit(); });
  hovered_ = handler;
  if (handler && handler->onPointerEnter) Contained(*this, "pointer enter", [&] { handler->onPointerEnter(); });
  keyFocusShown_ = false;
  // Kept when the pointer moves onto nothing, so the keys go on from the control touched last.
  if (handler) keyFocus_ = &handler->gameObject();
}

// ---- the frame ---------------------------------------------------------------

void Engine::RunStartHooks() {
  phase_ = Phase::Start;
  // The size is read each round: components created by a Start hook are started in this pass too.
  // Inactive ones stay in the list and wait for a later frame.
  for (std::size_t i = 0; i < pendingStart_.size(); ++i) {
    Component* c = pendingStart_[i];
    if (!c || !c->IsActiveAndEnabled()) continue;
    pendingStart_[i] = nullptr;
    // Set before the call, so a Start that throws is not tried again and the component ticks all
    // the same.
    c->started_ = true;
    Contained(*this, "start", [&] { c->Start(); });
  }
  Compact(pendingStart_);
}

float Backend::PeriodAfterHold(const Engine& engine) const {
  // A target of 60 gives about 0.0167 seconds. The lower bound of 1 rules out a division by zero.
  return 1.0f / static_cast<float>(std::max(1, engine.GetTime().targetFrameRate));
}

// Asks for frames to stand still until a new press. False means that holds are not allowed here
// and the game should go on. Calling it again during a hold changes nothing.
bool Engine::Hold() {
  if (!holdsAllowed_) return false;
  if (!holding_) {
    holding_ = true;
    // What is down as the hold begins is no press: it waits to be let go.
    for (std::size_t i = 0; i < masks_.size(); ++i) masks_[i] = masks_[i] || input_.*kHeldButtons[i];
    for (std::size_t i = 0; i < input_.touchCount; ++i)
      if (input_.touches[i].phase != TouchPhase::Began &&
          std::find(interfaceTouches_.begin(), interfaceTouches_.end(), input_.touches[i].fingerId) ==
              interfaceTouches_.end())
        interfaceTouches_.push_back(input_.touches[i].fingerId);
  }
  return true;
}

void Engine::EndHold() {
  holding_ = false;
  // Tells BeginTicks to put one regular period in place of the measured duration for the first
  // frame that runs again.
  afterHold_ = true;
  if (returnOverlayShown_)
    if (GameObject* o = returnOverlay_.Get()) o->SetActive(false);
  returnOverlayShown_ = false;
}

// The input of a held frame: a new press ends the hold and, like everything
// else down now, is kept from the game until it is let go.
bool Engine::HeldFrame() {
  bool pressed = !input_.hidden && (input_.pointerPressed || input_.escapePressed);
  for (bool nav : input_.navPressed) pressed = pressed || (!input_.hidden && nav);
  auto key = [&](bool held, bool& mask) {
    // A press is a key that is down now and was not before: the mask holds the state of the last
    // held frame. While the window is hidden nothing counts, but the masks are still kept up to
    // date.
    if (held && !mask && !input_.hidden) pressed = true;
    mask = held;
  };
  for (std::size_t i = 0; i < masks_.size(); ++i) key(input_.*kHeldButtons[i], masks_[i]);
  for (std::size_t i = 0; i < input_.touchCount; ++i) {
    const int id = input_.touches[i].fingerId;
    if (std::find(interfaceTouches_.begin(), interfaceTouches_.end(), id) != interfaceTouches_.end()) continue;
    if (input_.touches[i].phase == TouchPhase::Began && !input_.hidden) pressed = true;
    // Claimed like a finger on a control, so that ClaimInterfaceTouches keeps it from the game
    // until it is lifted.
    interfaceTouches_.push_back(id);
  }
  return pressed;
}

void Engine::MaskSwallowedInput() {
  auto key = [](bool& held, bool& mask) {
    // Letting go clears the mask, so the next press reaches the game. Until then the key reads as
    // up.
    if (!held) mask = false;
    if (mask) held = false;
  };
  for (std::size_t i = 0; i < masks_.size(); ++i) key(input_.*kHeldButtons[i], masks_[i]);
}

void Engine::Frame() {
  while (!FramePart()) {
  }
}

// Does one part of a frame and returns true when the frame is complete. Without a scene load the
// cases fall through and one call does it all. With a load, the build, the start hooks and the
// rest take a call each, so a caller can do something in between.
bool Engine::FramePart() {
  gCurrent = this;
  switch (part_) {
    case Part::Begin:
      if (!BeginTicks()) return true;
      if (pendingScene_ >= 0) {
        DoSceneLoad();
        part_ = Part::Starts;
        return false;
      }
      [[fallthrough]];
    case Part::Starts: {
      // True only when the call entered here after a load. Falling through from the case above
      // leaves part_ at Begin.
      const bool loaded = part_ == Part::Starts;
      part_ = Part::Begin;
      RunStartHooks();
      if (holding_) {
        // A start hook held the frames: the scene is set up and shown, and its
        // first frame tick waits. This frame's time is given back so that the
        // first tick comes as it would have come without the wait.
        time_.time -= time_.deltaTime;
        time_.deltaTime = 0;
        if (HeldFrame()) EndHold();
        DrawHeld();
        return true;
      }
      if (loaded) {
        part_ = Part::Rest;
        return false;
      }
      [[fallthrough]];
    }
    case Part::Rest:
      part_ = Part::Begin;
      TickAndDraw();
      return true;
  }
  return true;
}

void Engine::DrawHeld() {
  backend_.Draw(*this);
  // Pacing goes on, but frameCount stays where it is, so tasks waiting for a frame do not come
  // due.
  backend_.Pace(*this);
  ++heldFrames_;
}

// Reads the input and settles this frame's time. False means that the frame was held and has
// already been drawn, so the caller must not tick.
bool Engine::BeginTicks() {
  input_.ClearFrameEvents();
  float raw = backend_.BeginFrame(*this, input_);

  // Out of sight, and back, a run that can be lost stands still until the
  // player is there again.
  if (holdsAllowed_ && holdOnReturn_ && (input_.hidden || input_.returned) && Hold()) {
    GameObject* overlay = returnOverlay_.Get();
    if (overlay && !input_.hidden && !returnOverlayShown_) {
      overlay->SetActive(true);
      returnOverlayShown_ = true;
    }
  }
  if (holding_) {
    const bool pressed = HeldFrame();
    // The frame of the press is held too: the press is the player's, not the game's.
    if (pressed) EndHold();
    time_.deltaTime = 0;
    DrawHeld();
    return false;
  }
  MaskSwallowedInput();
  if (afterHold_) {
    raw = backend_.PeriodAfterHold(*this);
    afterHold_ = false;
  }

  // A negative duration counts as 0 and a long stall is cut to the maximum. The scale comes after
  // the cut: 0.02 at half speed moves the game by 0.01, and a scale of 0 stops timed waits as
  // well.
  time_.unscaledDeltaTime = std::min(std::max(raw, 0.0f), time_.maximumDeltaTime);
  time_.deltaTime = time_.unscaledDeltaTime * time_.timeScale;
  time_.time += time_.deltaTime;
  trace_.SetFrame(time_.frameCount);
  return true;
}

void Engine::TickAndDraw() {
  DispatchUi();
  // What the ticks read from here on is what a run's record holds.
  recorder_.Tick(input_, time_);

  phase_ = Phase::Ticks;
  // Components added during the ticks are started next frame, so the count is fixed here.
  const std::size_t count = ticking_.size();
  for (std::size_t i = 0; i < count; ++i) {
    Component* c = ticking_[i];
    if (c && c->started_ && c->IsActiveAndEnabled()) Contained(*this, "frame tick", [&] { c->Update(); });
  }

  phase_ = Phase::AfterTicks;
  ResumeTasks(Phase::AfterTicks);
  // Before drawing, so that what the ticks and tasks destroyed is not seen in this frame. The
  // flush after the end-of-frame tasks does the same for theirs.
  FlushDestroy();

  backend_.Draw(*this);

  phase_ = Phase::EndOfFrame;
  ResumeTasks(Phase::EndOfFrame);
  FlushDestroy();

  backend_.Pace(*this);
  phase_ = Phase::Idle;
  ++time_.frameCount;
}

}  // namespace platform
