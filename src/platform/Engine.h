#pragma once
#include "platform/Backend.h"
#include "platform/Input.h"
#include "platform/Object.h"
#include "platform/RunRecorder.h"
#include "platform/Task.h"
#include "platform/Trace.h"

#include <array>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Camera;
class PointerEvents;
class InputField;
class UiElement;
class Preferences;
class Random;
class HttpClient;
class Settings;

struct Time {
  float deltaTime = 0;          // this frame's duration times the time scale
  float unscaledDeltaTime = 0;  // this frame's duration, bounded by maximumDeltaTime
  float timeScale = 1;
  float maximumDeltaTime = 1.0f / 3.0f;
  double time = 0;           // scaled seconds since the engine started
  long long frameCount = 0;  // index of the current frame, from 0
  int targetFrameRate = 60;  // the backend paces to it; 0 or less: unpaced
};

struct Screen {
  int width = 540;
  int height = 960;
  int orientation = 1;  // the code last asked for: 1, 2, 3, 4 or 5 (automatic)
};

// The engine: owns the scene's objects and runs the frame, always in this order:
// read input; advance time; start a pending scene load; start hooks of new
// components; user-interface events; frame ticks in creation order; tasks
// waiting for the next frame or for seconds; destructions requested so far;
// draw; tasks waiting for the end of the frame; destructions requested by them;
// pacing. One engine is current per thread; game code reaches it through Current().
class Engine {
 public:
  explicit Engine(Backend& backend);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& Current();
  static bool HasCurrent();

  // ---- scenes
  using SceneBuilder = std::function<void(Engine&)>;
  void RegisterScene(int index, SceneBuilder builder);
  bool HasScene(int index) const;
  // Takes effect at the start of the next frame: the code after the call still runs.
  void LoadScene(int index);
  int SceneIndex() const { return sceneIndex_; }
  // A load asked for and not yet done: the next frame builds a scene (and is slow).
  bool ScenePending() const { return pendingScene_ >= 0; }
  // The last scene load failed to build its scene (the failure was reported).
  bool SceneBuildFailed() const { return sceneBuildFailed_; }

  // ---- objects
  GameObject& CreateObject(std::string name, Transform* parent = nullptr);
  // A template: never ticked or drawn, only cloned. Children of a template are templates.
  GameObject& CreateTemplate(std::string name, Transform* parent = nullptr);
  // A copy of `original` with its whole subtree and components, keeping its name:
  // at the scene root with the original's world placement,
  GameObject& Clone(const GameObject& original);
  // under `parent` with the original's local placement,
  GameObject& Clone(const GameObject& original, Transform* parent);
  // or at the scene root at the given world position and rotation.
  GameObject& Clone(const GameObject& original, Vec3 position, Quat rotation);
  // Marks for destruction; the object goes at the next destruction step of the frame.
  void Destroy(GameObject& object);
  // Keeps a root object (and its subtree) when a scene is loaded.
  void KeepOnLoad(GameObject& object);
  // The first object with this name, depth first from the roots in creation order.
  GameObject* Find(std::string_view name, bool includeInactive = false) const;
  const std::vector<GameObject*>& Roots() const { return roots_; }
  std::size_t ComponentCount() const;

  // ---- tasks
  // Starts `task` on `owner`: its first step runs now, inside this call.
  void StartTask(Component& owner, Task task);
  // Ends every task of `owner`; they are never resumed again.
  void StopAllTasks(const Component& owner);
  std::size_t TaskCount(const Component& owner) const;

  // ---- time, input, screen, audio, application
  Time& GetTime() { return time_; }
  const Time& GetTime() const { return time_; }
  Input& GetInput() { return input_; }
  const Screen& GetScreen() const { return screen_; }
  void SetScreenSize(int width, int height);
  // The orientation now: 1..4; automatic rotation, and a screen whose shape
  // is not the one asked for, report the screen's shape.
  int Orientation() const;
  void SetOrientation(int code);
  bool AudioPaused() const { return audioPaused_; }
  void SetAudioPaused(bool paused) { audioPaused_ = paused; }
  void Quit() { quit_ = true; }
  bool QuitRequested() const { return quit_; }
  bool OpenUrl(const std::string& url) { return backend_.OpenUrl(url); }
  Camera* MainCamera() const;
  const std::vector<Camera*>& Cameras() const { return cameras_; }
  Backend& GetBackend() { return backend_; }

  // ---- services set up by the program
  // Every write to the store is traced as {"ev":"prefs"}.
  void SetPreferences(Preferences* p);
  Preferences& Prefs() const;
  void SetRandom(Random* r) { random_ = r; }
  Random& GetRandom() const;
  void SetHttp(HttpClient* h) { http_ = h; }
  HttpClient* Http() const { return http_; }
  // The installation's settings (score service, secret, tutorial address);
  // null when the program gave none.
  void SetSettings(const Settings* s) { settings_ = s; }
  const Settings* GetSettings() const { return settings_; }
  Trace& GetTrace() { return trace_; }
  // The record of the run in progress (or the one being played back).
  RunRecorder& Recorder() { return recorder_; }

  // ---- user interface
  // Runs `action` in the user-interface step of the next frame (scripted input).
  void PostUiAction(std::function<void()> action);
  InputField* FocusedInputField() const;
  void Focus(InputField* field);
  // The topmost raycast target under a screen position, or nullptr.
  GameObject* RaycastUi(Vec2 screen) const;
  // The button the pointer went down on and has not let go of yet, or null.
  PointerEvents* PressedUi() const { return pressed_.Get(); }
  // Keyboard and gamepad focus: the control the navigation presses (Nav)
  // are on, in the order of the layout (rows from the top, each from the
  // left). Moving it onto or off a button fires the button's pointer enter and
  // exit, as the pointer does, and Activate clicks it (or starts typing into a
  // field). Null when no shown control has it.
  GameObject* KeyFocus() const;
  // Puts that focus on a shown control and shows its ring, as a press would
  // (a control that leads on to the next one, such as a done key). A control
  // the focus cannot visit is ignored.
  void FocusControl(GameObject* control);
  // Where to draw the focus ring: shown from the first navigation press until
  // the pointer moves onto another control. False when there is none.
  bool KeyFocusRing(Vec2& min, Vec2& max) const;
  // Every control the focus can move to, in layout order.
  void Focusables(std::vector<GameObject*>& out) const;

  // ---- held frames
  // A held frame reads input and draws, and nothing else: no user-interface
  // events, frame ticks or tasks, game time stands still, the frame count does
  // not move and nothing is traced, so a run with held frames left out is the
  // run without them. Holding ends at the player's next press (a touch, a
  // click, a key or a pad button), which is kept from the game until it is
  // let go; the frame after gets one period (Backend::PeriodAfterHold).
  // Frames are held only where the program allows it: a window or a page a
  // player sits at, never the autoplayer.
  void SetHoldsAllowed(bool allowed) { holdsAllowed_ = allowed; }
  bool HoldsAllowed() const { return holdsAllowed_; }
  // Holds from now, the rest of this frame included; false when not allowed.
  bool Hold();
  bool Holding() const { return holding_; }
  // Frames held so far in this process (the frame count leaves them out).
  long long HeldFrames() const { return heldFrames_; }
  // Coming back into sight holds the frames, showing `overlay` until the press
  // (what a run sets while the ball can be lost; a scene load clears it).
  void SetHoldOnReturn(bool on) { holdOnReturn_ = on; }
  void SetReturnOverlay(GameObject* overlay) { returnOverlay_ = overlay; }

  // ---- the frame
  void Frame();
  // The same frame in parts, for a backend that gives its thread back
  // between them (a browser page, whose every task a phone stretches): a
  // frame that loads a scene stops after the scene's build and again after
  // its start hooks; any other frame runs whole. True once the frame is
  // done. The parts run what Frame runs, in its order, with its time and input.
  bool FramePart();
  bool InEndOfFrame() const { return phase_ == Phase::EndOfFrame; }

  // A contained failure: an exception stopped one tick, task step or event.
  void ReportError(std::string_view where, std::string_view what);
  int ErrorCount() const { return errorCount_; }
  std::function<void(const std::string&)> onError;

  // Internal, used by the object model.
  void RegisterComponent(Component& c);
  void Reparent(GameObject& object, Transform* parent);
  void SuspendTask(Task::promise_type& p, TaskWait wait, double seconds);

 private:
  enum class Phase { Idle, Start, Ticks, AfterTicks, EndOfFrame };
  struct TaskEntry {
    Task::Handle handle;
    const Component* owner;
    ObjectId ownerId;
    bool dead;
  };

  GameObject& NewObject(std::string name, Transform* parent, bool isTemplate);
  GameObject& CloneTree(const GameObject& original, Transform* parent, CloneMap& map);
  void FinishClone(GameObject& root, const CloneMap& map);
  // Sorted before it is searched: a recycle frees a handful, a scene load thousands.
  using FreedComponents = std::vector<const Component*>;
  void FreeObject(GameObject* object);
  void FreeTree(GameObject* object, FreedComponents& freed);
  void ForgetComponents(FreedComponents& freed);
  void FlushDestroy();
  void DoSceneLoad();
  // The frame's parts: its input and time (false: a held frame, drawn and
  // done), then after the scene load and start hooks its interface, ticks and drawing.
  bool BeginTicks();
  void TickAndDraw();
  void DrawHeld();
  enum class Part { Begin, Starts, Rest };
  Part part_ = Part::Begin;
  void RunStartHooks();
  void DispatchUi();
  void DispatchPointer();
  void Hover(PointerEvents* handler);  // the pointer moved onto `handler` (may be null) from the hovered one
  void ClaimInterfaceTouches();
  void ResumeTasks(Phase phase);
  void ResumeOne(TaskEntry& e);
  void CompactTasks();
  void Compact(std::vector<Component*>& list);

  Backend& backend_;
  Engine* previous_ = nullptr;
  std::vector<SceneBuilder> scenes_;
  int sceneIndex_ = -1;
  int pendingScene_ = -1;
  bool sceneBuildFailed_ = false;

  std::vector<GameObject*> roots_;
  std::size_t componentCount_ = 0;   // of objects that are not templates
  std::vector<Component*> ticking_;  // the components with an Update, in creation order
  std::vector<Component*> pendingStart_;
  std::vector<Camera*> cameras_;
  std::vector<ObjectId> pendingDestroy_;
  FreedComponents freedScratch_;  // reused by each frame's destructions
  bool componentsDirty_ = false;

  std::vector<TaskEntry> tasks_;
  bool tasksDirty_ = false;

  std::vector<std::function<void()>> uiActions_;
  std::vector<std::function<void()>> uiActionsRunning_;
  Ref<PointerEvents> hovered_;
  Ref<PointerEvents> pressed_;
  // Fingers that came down on an element that takes clicks: the interface's,
  // hidden from the rest of the frame until they lift, even across a scene
  // load (the click that loads a scene must not steer in it).
  std::vector<int> interfaceTouches_;
  Ref<InputField> focused_;
  Ref<PointerEvents> lastHit_;  // under the pointer in the last frame
  Ref<GameObject> keyFocus_;
  bool keyFocusShown_ = false;
  struct Focusable {
    GameObject* object;
    Vec2 min, max;
    int row, index;  // reading order: the row from the top, the place in the tree
  };
  mutable std::vector<Focusable> focusScratch_;  // reused: collected at each navigation press
  void CollectFocusables() const;
  void NavigateUi();
  int KeyFocusIndex() const;  // in focusScratch_, -1 if none
  void ActivateKeyFocus(GameObject& object);
  int NearestToward(int at, Vec2 direction, int otherwise) const;  // an index in focusScratch_
  void MoveKeyFocus(GameObject* to);
  mutable std::vector<UiElement*> raycastScratch_;  // reused: hit tests run every frame

  bool HeldFrame();
  void MaskSwallowedInput();
  void EndHold();
  bool holdsAllowed_ = false;
  bool holding_ = false;
  bool afterHold_ = false;  // the next frame that ticks is the first after a hold
  bool holdOnReturn_ = false;
  Ref<GameObject> returnOverlay_;
  bool returnOverlayShown_ = false;
  long long heldFrames_ = 0;
  // Keys and pad buttons down during a hold (the press that ended it among
  // them), hidden from the game until they are let go: one for each of
  // kHeldButtons.
  std::array<bool, std::size(kHeldButtons)> masks_{};

  Phase phase_ = Phase::Idle;
  Time time_;
  Input input_;
  Screen screen_;
  bool audioPaused_ = false;
  bool quit_ = false;
  Preferences* prefs_ = nullptr;
  Random* random_ = nullptr;
  HttpClient* http_ = nullptr;
  const Settings* settings_ = nullptr;
  Trace trace_;
  RunRecorder recorder_;
  int errorCount_ = 0;
};

}  // namespace platform
