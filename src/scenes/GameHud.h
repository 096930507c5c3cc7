#pragma once
#include "platform/Math.h"

#include <vector>

namespace platform {
class CanvasScaler;
class Engine;
class GameObject;
class Text;
class Transform;
}  // namespace platform

namespace game {
class UI;
}

namespace scenes {

// The game scene's canvas: the score, the message line, the first-run hint,
// the resume overlay and the end screen.

// What the HUD gives the rest of the scene while it is built.
struct Hud {
  game::UI& ui;
  platform::CanvasScaler& scaler;
  platform::GameObject& effects;                 // drawn under everything else on the canvas
  std::vector<platform::GameObject*> editables;  // the texts and buttons the run start adapts to the screen
};

// The HUD, authored for a 16:9 landscape canvas; the run start adapts it.
Hud MakeHud(platform::Engine& engine);

// The first-run hint, and the overlay of a run that comes back from the
// background (GameHint.cpp).
void MakeHint(platform::Engine& engine, platform::Transform& canvas);
void MakeResume(platform::Engine& engine, platform::Transform& canvas);

// A HUD label, with the dark rim that keeps it readable over the brightest
// tube colour.
platform::GameObject& HudLabel(platform::Engine& engine, const char* name, platform::Transform& parent,
                               platform::Vec2 pos, int size, platform::Color color, platform::Vec2 box);
// A line as wide as the canvas less a margin: centred text that fits a
// narrow portrait screen and a wide landscape one alike.
void StretchAcross(platform::Text& t);

}  // namespace scenes
