#pragma once
#include "platform/Math.h"

#include <string>
#include <vector>

namespace platform {

// A scripted input run, parsed from text: one command per line, '#' starts a
// comment. Timed commands (wait, touch, swipe, key) take up frames; the others
// happen in the frame in which the script reaches them.
//   wait N                  N frames without input
//   touch X Y N             a finger held at viewport (X, Y) for N frames
//   swipe X1 Y1 X2 Y2 N     a finger that moves from (X1, Y1) to (X2, Y2) over N frames
//   key left|right|space N  a key held for N frames
//   hide N                  the game out of sight for N frames (minimised, a page
//                           in the background), back in sight in the frame after
//   escape                  the escape key pressed in this frame
//   press KEY               a navigation key pressed in this frame: up, down, left,
//                           right, tab, backtab (Shift+Tab) or enter
//   pad plug / pad unplug   a gamepad plugged in / pulled out
//   pad hold left|right|a N a gamepad's pad (or its A button) held for N frames
//   pad press BUTTON        up, down, left, right, a or b pressed on a gamepad in this frame
//   click NAME              a click on the named user-interface object
//   hover NAME / leave NAME the pointer enters / leaves the named object
//   type NAME TEXT          TEXT typed into the named input field (fires its events)
//   expect NAME TEXT        the named label (or input field) shows TEXT, else the run fails
//   await window NAME N     waits up to N frames for the named object to be shown
//   await message TEXT N    waits up to N frames for a shown label to read TEXT
// An await that runs out of frames fails the run. The next command runs in
// the frame after the one in which the condition was met.
struct ScriptCommand {
  enum class Kind {
    Wait,
    Touch,
    Swipe,
    Key,
    Hide,
    Escape,
    Press,
    PadPlug,
    PadUnplug,
    PadHold,
    PadPress,
    Click,
    Hover,
    Leave,
    Type,
    Expect,
    AwaitWindow,
    AwaitMessage
  };
  Kind kind = Kind::Wait;
  int line = 0;
  int frames = 0;
  Vec2 from{0, 0}, to{0, 0};
  std::string key;   // left, right, space; the key or button of press and pad
  std::string name;  // object name
  std::string text;
};

struct Script {
  std::string file;
  std::vector<ScriptCommand> commands;

  // Parses script text; on a bad line returns false and sets `error` to
  // "FILE:LINE: what was expected".
  static bool Parse(const std::string& text, const std::string& file, Script& out, std::string& error);
  static bool Load(const std::string& path, Script& out, std::string& error);
};

}  // namespace platform
