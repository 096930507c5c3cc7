/*
 * Plays a parsed Script as frames of input at a fixed time step. BeginFrame resets the input it
 * drives, then runs commands until one takes up time: instant ones write to Input or post an
 * action for the user-interface step, timed ones are spread over frames by ApplyTimed, and awaits
 * hold the script back through AwaitFrame. next_ moves past a command as it starts, so the running
 * one is at next_ - 1, while remaining_ and awaiting_ tell whether it still runs. A command that
 * cannot be done does not stop the frame; Fail keeps its message for the caller.
 */
#include "platform/headless/HeadlessBackend.h"

#include "platform/Engine.h"
#include "platform/Ui.h"

#include <chrono>
#include <string>
#include <thread>
#include <utility>

namespace platform {

void HeadlessBackend::SetScript(Script script) {
  script_ = std::move(script);
  next_ = 0;
  remaining_ = elapsed_ = 0;
}

// Keeps the first failure and drops later ones: a click that found no object may well make the
// next expect fail too, and the first message names the cause.
void HeadlessBackend::Fail(const ScriptCommand& c, const std::string& what) {
  if (failure_.empty()) failure_ = script_.file + ":" + std::to_string(c.line) + ": " + what;
}

float HeadlessBackend::BeginFrame(Engine& engine, Input& input) {
  input.touchCount = 0;
  // A scripted finger was the pointer until it lifted; a pointer a test set
  // itself stays where it was put.
  if (pointerFromTouch_) input.pointerPresent = false;
  pointerFromTouch_ = false;
  input.hidden = false;
  // Uses up the flag that ApplyTimed set on the last hidden frame: 'hide 2' hides frames 0 and 1
  // and reports the return in frame 2.
  input.returned = returnNext_;
  returnNext_ = false;
  // The held keys are the base of each frame; ApplyTimed later adds a scripted key to them, so
  // this assignment has to come first.
  input.keyLeft = holdLeft;
  input.keyRight = holdRight;
  input.keySpace = holdSpace;
  // With a sink the pad fields stay as the caller filled them. Without one they start released
  // each frame, and HoldPad sets them again for as long as a hold lasts.
  if (!gamepadSink) {
    input.gamepads = gamepads_;
    input.padLeft = input.padRight = input.padFlip = false;
  }
  // An await that goes on takes the whole frame. Once it is met or has run out, control falls
  // through and the loop may start the next command in this same frame.
  if (awaiting_ && AwaitFrame(engine)) return dt_;
  // Instant commands up to the next timed one happen in this frame.
  while (remaining_ == 0 && !awaiting_ && next_ < script_.commands.size()) {
    const ScriptCommand& c = script_.commands[next_++];
    switch (c.kind) {
      case ScriptCommand::Kind::Wait:
      case ScriptCommand::Kind::Touch:
      case ScriptCommand::Kind::Swipe:
      case ScriptCommand::Kind::Key:
      case ScriptCommand::Kind::Hide:
      case ScriptCommand::Kind::PadHold:
        // Pads plugged into a sink are not counted in gamepads_, so the count means something only
        // without one. On failure remaining_ stays 0 and the loop goes on to the next command.
        if (c.kind == ScriptCommand::Kind::PadHold && !gamepadSink && gamepads_ == 0) {
          Fail(c, "no gamepad is plugged in ('pad plug' first)");
          break;
        }
        // The parser lets through counts of 1 or more, so this ends the loop, and ApplyTimed below
        // plays frame 0 at once. After 'wait 1', the next command starts in the following frame.
        remaining_ = c.frames;
        elapsed_ = 0;
        break;
      case ScriptCommand::Kind::AwaitWindow:
      case ScriptCommand::Kind::AwaitMessage:
        awaiting_ = true;
        awaitMet_ = false;
        awaitLeft_ = c.frames;
        if (AwaitFrame(engine)) return dt_;
        break;
      default: Instant(engine, input, c); break;
    }
  }
  if (remaining_ > 0) ApplyTimed(engine, input);
  return dt_;
}

bool HeadlessBackend::AwaitFrame(Engine& engine) {
  const ScriptCommand& c = script_.commands[next_ - 1];
  // Tested before the count, so that a check which succeeded in the last allowed frame still
  // counts. With N = 2, checks are posted in frames 0 and 1, and frame 2 either finds the
  // condition met or fails.
  if (awaitMet_) {
    awaiting_ = false;
    return false;
  }
  if (awaitLeft_ == 0) {
    awaiting_ = false;
    // Skips the rest of the script, which makes ScriptDone true as well. The reference c still
    // points at the await that failed.
    next_ = script_.commands.size();
    Fail(c, c.kind == ScriptCommand::Kind::AwaitWindow
                ? "waited " + std::to_string(c.frames) + " frames for '" + c.name + "' to be shown"
                : "waited " + std::to_string(c.frames) + " frames for a label to show \"" + c.text + "\"");
    return false;
  }
  --awaitLeft_;
  // The check sees the scene as the previous frame left it.
  engine.PostUiAction([this, &engine, c] {
    if (c.kind == ScriptCommand::Kind::AwaitWindow) {
      const GameObject* o = engine.Find(c.name, true);
      awaitMet_ = o != nullptr && o->ActiveInHierarchy();
      return;
    }
    // A message may be under any active root that is not a template, and has to equal the label's
    // whole text, not just be part of it.
    for (GameObject* root : engine.Roots()) {
      if (root->IsTemplate() || !root->ActiveInHierarchy()) continue;
      for (const Text* t : TextsInChildren(*root)) {
        if (t->text == c.text) {
          awaitMet_ = true;
          return;
        }
      }
    }
  });
  // A fixed time step runs frames far faster than a network answers: give
  // each waiting frame a few milliseconds of real time, so that N frames
  // stand for about N * 5 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return true;
}

void HeadlessBackend::ApplyTimed(Engine& engine, Input& input) {
  const ScriptCommand& c = script_.commands[next_ - 1];
  // From here on frame 0 is the first frame of the command and remaining_ == 0 marks its last;
  // HoldPad and Touching rely on both.
  const int frame = elapsed_++;
  --remaining_;
  switch (c.kind) {
    case ScriptCommand::Kind::PadHold: HoldPad(input, c, frame); return;
    case ScriptCommand::Kind::Hide:
      input.hidden = true;
      returnNext_ = remaining_ == 0;
      return;
    case ScriptCommand::Kind::Key:
      input.keyLeft = input.keyLeft || c.key == "left";
      input.keyRight = input.keyRight || c.key == "right";
      input.keySpace = input.keySpace || c.key == "space";
      return;
    case ScriptCommand::Kind::Touch:
    case ScriptCommand::Kind::Swipe: Touching(engine, input, c, frame); return;
    default: return;
  }
}

void HeadlessBackend::HoldPad(Input& input, const ScriptCommand& c, int frame) {
  const GamepadSink::Button b = c.key == "left"    ? GamepadSink::Button::Left
                                : c.key == "right" ? GamepadSink::Button::Right
                                                   : GamepadSink::Button::A;
  // A sink keeps a button's state, so it is told of the press and the release only. The simulated
  // pad is cleared by BeginFrame and must be set anew in each frame.
  if (gamepadSink) {
    if (frame == 0) gamepadSink->Hold(b, true);
    if (remaining_ == 0) gamepadSink->Hold(b, false);
  } else if (gamepads_ > 0) {
    (b == GamepadSink::Button::Left    ? input.padLeft
     : b == GamepadSink::Button::Right ? input.padRight
                                       : input.padFlip) = true;
  }
}

void HeadlessBackend::Touching(Engine& engine, Input& input, const ScriptCommand& c, int frame) {
  const Screen& s = engine.GetScreen();
  // Divides by frames - 1 so that the last frame lands exactly on the end point: a 5-frame swipe
  // from x 0.2 to 0.8 visits 0.2, 0.35, 0.5, 0.65 and 0.8. A single frame stays at the start and
  // avoids dividing by zero.
  const float t = c.frames > 1 ? static_cast<float>(frame) / static_cast<float>(c.frames - 1) : 0.0f;
  const Vec2 v = c.from + (c.to - c.from) * t;
  Touch& touch = input.touches[0];
  touch.fingerId = 0;
  touch.position = {v.x * static_cast<float>(s.width), v.y * static_cast<float>(s.height)};
  if (frame == 0) {
    touch.phase = TouchPhase::Began;
  } else if (remaining_ == 0) {
    touch.phase = TouchPhase::Ended;
  } else {
    touch.phase = c.kind == ScriptCommand::Kind::Swipe ? TouchPhase::Moved : TouchPhase::Stationary;
  }
  input.touchCount = 1;
  // The finger is also the pointer, as on a phone: it presses what it lands
  // on and clicks it when it lifts there.
  input.pointerPresent = true;
  pointerFromTouch_ = true;
  input.pointer = touch.position;
  input.pointerPressed = frame == 0;
  input.pointerReleased = remaining_ == 0;
}

namespace {

// Finds the value for a key by comparing text; a key that is not in the table gets the last
// entry's value.
template <class T, std::size_t N>
T Named(const std::pair<const char*, T> (&names)[N], const std::string& key) {
  for (const auto& [name, value] : names)
    if (key == name) return value;
  return names[N - 1].second;  // the parser lets no other key through
}

// The names must match the words that Press and Pad accept in Script.cpp: a word added there but
// not here would silently act as the last entry.
constexpr std::pair<const char*, Nav> kNavKeys[] = {
    {"up", Nav::Up},    {"down", Nav::Down},        {"left", Nav::Left},     {"right", Nav::Right},
    {"tab", Nav::Next}, {"backtab", Nav::Previous}, {"enter", Nav::Activate}};
constexpr std::pair<const char*, GamepadSink::Button> kPadButtons[] = {
    {"up", GamepadSink::Button::Up},       {"down", GamepadSink::Button::Down}, {"left", GamepadSink::Button::Left},
    {"right", GamepadSink::Button::Right}, {"a", GamepadSink::Button::A},       {"b", GamepadSink::Button::B}};

// What a scripted command does to a named object; an empty text when it could be done.
std::string Point(Engine&, GameObject& o, const ScriptCommand& c) {
  if (!o.ActiveInHierarchy()) return "'" + c.name + "' is not shown (inactive)";
  auto* p = o.GetComponent<PointerEvents>();
  if (!p) return "'" + c.name + "' does not take pointer events";
  // Only a click asks for interactable; hover and leave reach a disabled widget too. An event
  // without a handler counts as done.
  auto& handler = c.kind == ScriptCommand::Kind::Click   ? p->onClick
                  : c.kind == ScriptCommand::Kind::Hover ? p->onPointerEnter
                                                         : p->onPointerExit;
  if (c.kind == ScriptCommand::Kind::Click && !p->interactable) return "'" + c.name + "' is not interactable";
  if (handler) handler();
  return {};
}

std::string TypeInto(Engine& engine, GameObject& o, const ScriptCommand& c) {
  auto* field = o.GetComponent<InputField>();
  if (!field) return "'" + c.name + "' is not an input field";
  if (!o.ActiveInHierarchy()) return "'" + c.name + "' is not shown (inactive)";
  // Focus comes first, so that the text arrives as it would from a player typing in the field.
  engine.Focus(field);
  field->SetTextFromInput(c.text);
  engine.Focus(nullptr);  // ends editing: fires its end-of-edit event
  return {};
}

std::string Check(Engine&, GameObject& o, const ScriptCommand& c) {
  std::string shown;
  // An object with both components is judged by its Text.
  if (auto* t = o.GetComponent<Text>()) {
    shown = t->text;
  } else if (auto* f = o.GetComponent<InputField>()) {
    shown = f->text;
  } else {
    return "'" + c.name + "' has no text";
  }
  if (shown != c.text) return "expected '" + c.name + "' to show \"" + c.text + "\", it shows \"" + shown + "\"";
  return {};
}

}  // namespace

void HeadlessBackend::Instant(Engine& engine, Input& input, const ScriptCommand& c) {
  using K = ScriptCommand::Kind;
  using Step = void (HeadlessBackend::*)(Engine&, Input&, const ScriptCommand&);
  // Kinds that BeginFrame handles itself are not listed. A new instant kind needs a row here, or
  // it passes without doing anything.
  static constexpr std::pair<K, Step> kSteps[] = {
      {K::Escape, &HeadlessBackend::PressEscape}, {K::Press, &HeadlessBackend::PressKey},
      {K::PadPlug, &HeadlessBackend::PlugPad},    {K::PadUnplug, &HeadlessBackend::PlugPad},
      {K::PadPress, &HeadlessBackend::PressPad},  {K::Click, &HeadlessBackend::OnObject},
      {K::Hover, &HeadlessBackend::OnObject},     {K::Leave, &HeadlessBackend::OnObject},
      {K::Type, &HeadlessBackend::OnObject},      {K::Expect, &HeadlessBackend::OnObject}};
  for (const auto& [kind, step] : kSteps)
    if (kind == c.kind) return (this->*step)(engine, input, c);
}

void HeadlessBackend::PressEscape(Engine&, Input& input, const ScriptCommand&) { input.escapePressed = true; }

void HeadlessBackend::PressKey(Engine&, Input& input, const ScriptCommand& c) {
  input.PressNav(Named(kNavKeys, c.key));
}

void HeadlessBackend::PlugPad(Engine&, Input& input, const ScriptCommand& c) {
  const bool plug = c.kind == ScriptCommand::Kind::PadPlug;
  if (gamepadSink) {
    plug ? gamepadSink->Plug() : gamepadSink->Unplug();
  } else if (plug) {
    // BeginFrame copied the count before the commands ran, so the new one is written to this
    // frame's input as well.
    input.gamepads = ++gamepads_;
  } else if (gamepads_ == 0) {
    Fail(c, "no gamepad is plugged in");
  } else {
    input.gamepads = --gamepads_;
  }
}

void HeadlessBackend::PressPad(Engine&, Input& input, const ScriptCommand& c) {
  using B = GamepadSink::Button;
  const B b = Named(kPadButtons, c.key);
  if (gamepadSink) {
    gamepadSink->Press(b);
  } else if (gamepads_ == 0) {
    Fail(c, "no gamepad is plugged in ('pad plug' first)");
  } else if (b == B::B) {
    input.escapePressed = true;
  } else {
    // B has been dealt with above as escape; A stands for Enter, and the directions have the same
    // names in both tables.
    input.PressNav(Named(kNavKeys, c.key == "a" ? "enter" : c.key));
  }
}

// The posted action holds its own copy of the command. The script has already moved on by then, so
// ScriptDone can be true before a failure is known: read Failed after the user-interface step, not
// straight after BeginFrame.
void HeadlessBackend::OnObject(Engine& engine, Input&, const ScriptCommand& c) {
  // These act on the scene, in the user-interface step of this frame (after a
  // pending scene load has built the scene).
  engine.PostUiAction([this, &engine, c] {
    GameObject* o = engine.Find(c.name, true);
    if (!o) return Fail(c, "no object named '" + c.name + "' in the scene");
    using K = ScriptCommand::Kind;
    // The three functions share one signature so that they can be chosen here, which is why some
    // take an engine they do not use.
    const auto act = c.kind == K::Type ? TypeInto : c.kind == K::Expect ? Check : Point;
    const std::string failure = act(engine, *o, c);
    if (!failure.empty()) Fail(c, failure);
  });
}

}  // namespace platform
