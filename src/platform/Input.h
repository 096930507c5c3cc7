#pragma once
#include "platform/Math.h"

#include <array>
#include <cstddef>

namespace platform {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vec2 position{0, 0};  // screen pixels, origin at the bottom left
  TouchPhase phase = TouchPhase::Began;
};

enum class Key { Left, Right, Space, Escape };

// The input of one frame, filled by the backend at the start of the frame.
struct Input {
  static constexpr std::size_t kMaxTouches = 10;
  std::array<Touch, kMaxTouches> touches{};
  std::size_t touchCount = 0;

  bool keyLeft = false, keyRight = false, keySpace = false;  // held
  bool escapePressed = false;                                // went down in this frame

  // The user-interface pointer (mouse or first finger), in screen pixels.
  bool pointerPresent = false;
  Vec2 pointer{0, 0};
  bool pointerPressed = false;   // button went down in this frame
  bool pointerReleased = false;  // button went up in this frame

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
  void ClearFrameEvents() {
    escapePressed = false;
    pointerPressed = pointerReleased = false;
  }
};

}  // namespace platform
