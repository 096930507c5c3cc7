#pragma once
#include <string>

namespace platform {

class Engine;
struct Input;

// What a frame needs from the machine it runs on: input, the frame's duration,
// drawing, pacing, the screen's shape, and the few application services.
class Backend {
 public:
  virtual ~Backend() = default;
  // Start of a frame: fill `input` for this frame and return its unscaled
  // duration in seconds.
  virtual float BeginFrame(Engine& engine, Input& input) = 0;
  // The duration of the first frame after held frames (Engine::Hold): one
  // target period, or the fixed step of a backend that has one.
  virtual float PeriodAfterHold(const Engine& engine) const;
  virtual void Draw(Engine&) {}
  virtual void Pace(Engine&) {}
  // The game asked for an orientation code (1 portrait, 2 upside down, 3 landscape
  // left, 4 landscape right, 5 automatic): give the screen that shape.
  virtual void ApplyOrientation(Engine& engine, int code);
  // True where a keyboard can steer (desktops, scripted runs).
  virtual bool HasKeyboard() const { return false; }
  // Played by touch first, whatever else is attached (phones, tablets): what
  // the game shows as its controls.
  virtual bool TouchFirst() const { return !HasKeyboard(); }
  // Opens a web address in the device's browser; false when it cannot.
  virtual bool OpenUrl(const std::string&) { return false; }
};

}  // namespace platform
