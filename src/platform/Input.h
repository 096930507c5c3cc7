#pragma once
#include "platform/Math.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vec2 position{0, 0};  // screen pixels, origin at the bottom left
  TouchPhase phase = TouchPhase::Began;
};

enum class Key { Left, Right, Space, Escape };

// Moves of the focus through a menu window and the key that activates the
// focused control: the arrows, Tab, Shift+Tab and Enter on a keyboard; the
// pad or the left stick and the south face button (A) on a gamepad.
enum class Nav : std::uint8_t { Up, Down, Left, Right, Next, Previous, Activate, Count };

// The input of one frame, filled by the backend at the start of the frame.
struct Input {
  static constexpr std::size_t kMaxTouches = 10;
  std::array<Touch, kMaxTouches> touches{};
  std::size_t touchCount = 0;

  bool keyLeft = false, keyRight = false, keySpace = false;  // held
  bool escapePressed = false;                                // went down in this frame (also a gamepad's B or Back)
  std::array<bool, static_cast<std::size_t>(Nav::Count)> navPressed{};  // went down in this frame

  // Gamepads plugged in now, and what they hold: the pad or left stick
  // turned left or right, the south face button (A).
  int gamepads = 0;
  bool padLeft = false, padRight = false, padFlip = false;

  // The user-interface pointer (mouse or first finger), in screen pixels.
  bool pointerPresent = false;
  Vec2 pointer{0, 0};
  bool pointerPressed = false;   // button went down in this frame
  bool pointerReleased = false;  // button went up in this frame

  // The application is out of sight (minimised, a page in the background):
  // a backend that still steps frames then says so; and the first frame back.
  bool hidden = false;
  bool returned = false;  // came back into sight in this frame

  const Touch& GetTouch(std::size_t i) const { return touches.at(i); }
  bool KeyHeld(Key k) const {
    switch (k) {
      case Key::Left: return keyLeft;
      case Key::Right: return keyRight;
      case Key::Space: return keySpace;
      case Key::Escape: return false;
    }
    return false;
  }
  bool NavPressed(Nav n) const { return navPressed[static_cast<std::size_t>(n)]; }
  void PressNav(Nav n) { navPressed[static_cast<std::size_t>(n)] = true; }
  void ClearFrameEvents() {
    escapePressed = false;
    navPressed.fill(false);
    pointerPressed = pointerReleased = false;
    returned = false;
  }
};

// The keys and pad buttons held to steer (not the presses of one frame), in
// one order: what a hold masks and what a run's record keeps.
inline constexpr bool Input::*kHeldButtons[] = {&Input::keyLeft, &Input::keyRight, &Input::keySpace,
                                                &Input::padLeft, &Input::padRight, &Input::padFlip};

// A gamepad that a backend simulates with its own device layer, so that a
// script's `pad` commands go through the same path as a real one.
class GamepadSink {
 public:
  enum class Button { Up, Down, Left, Right, A, B };
  virtual ~GamepadSink() = default;
  virtual void Plug() = 0;
  virtual void Unplug() = 0;
  virtual void Hold(Button button, bool down) = 0;
  // Down in this frame, up in the next.
  virtual void Press(Button button) = 0;
};

}  // namespace platform
