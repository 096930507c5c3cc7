#pragma once
#include "platform/Backend.h"
#include "platform/Input.h"
#include "platform/headless/Script.h"

#include <string>
#include <vector>

namespace platform {

class GameObject;

// No window, no sound: a fixed time step and scripted input. Steps the same
// frame as the window backend, so a run here is the run a player would get
// with the same input.
class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(float dt = 0.02f) : dt_(dt) {}

  void SetScript(Script script);
  bool ScriptDone() const { return next_ >= script_.commands.size() && remaining_ == 0 && !awaiting_; }
  // A failed `expect` (or a command that could not be carried out) ends the run.
  bool Failed() const { return !failure_.empty(); }
  const std::string& Failure() const { return failure_; }

  float BeginFrame(Engine& engine, Input& input) override;
  float PeriodAfterHold(const Engine&) const override { return dt_; }
  bool HasKeyboard() const override { return hasKeyboard; }
  bool hasKeyboard = true;  // false: a phone, steered by touch (or a gamepad plugged in)
  bool OpenUrl(const std::string& url) override {
    openedUrls.push_back(url);
    return true;
  }
  std::vector<std::string> openedUrls;

  // Input a test sets directly, merged into every frame until changed.
  bool holdLeft = false, holdRight = false, holdSpace = false;
  // Where the script's gamepad goes instead of this backend's own input
  // (a window backend with a virtual device); null: simulated here.
  GamepadSink* gamepadSink = nullptr;

 private:
  // A command that happens within the frame, by its kind (a table of steps).
  void Instant(Engine& engine, Input& input, const ScriptCommand& c);
  void PressEscape(Engine& engine, Input& input, const ScriptCommand& c);
  void PressKey(Engine& engine, Input& input, const ScriptCommand& c);
  void PlugPad(Engine& engine, Input& input, const ScriptCommand& c);
  void PressPad(Engine& engine, Input& input, const ScriptCommand& c);
  void OnObject(Engine& engine, Input& input, const ScriptCommand& c);  // click, hover, leave, type, expect
  void ApplyTimed(Engine& engine, Input& input);                        // a frame of the timed command at next_ - 1
  void HoldPad(Input& input, const ScriptCommand& c, int frame);
  void Touching(Engine& engine, Input& input, const ScriptCommand& c, int frame);  // touch and swipe
  void Fail(const ScriptCommand& c, const std::string& what);
  // One frame of an await: false once it has ended (met or failed).
  bool AwaitFrame(Engine& engine);

  float dt_;
  Script script_;
  std::size_t next_ = 0;
  int remaining_ = 0;  // frames left of the timed command at next_ - 1
  int elapsed_ = 0;    // frames done of it
  bool touching_ = false;
  bool pointerFromTouch_ = false;  // the pointer of this frame is a scripted finger
  bool returnNext_ = false;        // a scripted hide ended: back in sight in this frame
  int gamepads_ = 0;               // plugged in by the script
  bool awaiting_ = false;          // the command at next_ - 1 is an await
  bool awaitMet_ = false;          // set by its check in the user-interface step
  int awaitLeft_ = 0;              // frames it may still wait
  std::string failure_;
};

}  // namespace platform
