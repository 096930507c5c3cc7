#pragma once
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Ui.h"

namespace platform {
class Engine;
}

namespace scenes {

// A dark pill under a label of the game's HUD, so its text keeps a contrast
// of 4.5:1 whatever the tube shows behind it (a painted ring, a white
// symbol). It follows the label's place, pivot and box and fades with the
// label's own alpha. It must be made before the label, so that it is drawn
// under it.
class HudBacking : public platform::ComponentOf<HudBacking> {
 public:
  platform::Ref<platform::Text> label;
  float margin = 0.4f;   // beyond the glyphs, in font sizes
  float opacity = 0.9f;  // at the label's full alpha
  void Update() override;

 private:
  platform::Image* Find(const platform::Text& t);  // the pill, and the canvas it lies on
  // The pill's centre moved inside the canvas, `half` its half size.
  platform::Vec2 OnCanvas(const platform::Text& t, const platform::Canvas& canvas, platform::Vec2 centre,
                          platform::Vec2 size, platform::Vec2 half) const;
  // Found at the first tick and kept: looking them up by type every frame
  // cost more than the rest of the HUD.
  platform::Ref<platform::Image> image_;
  platform::Ref<platform::Canvas> canvas_;
  platform::Ref<platform::CanvasScaler> scaler_;
};

// Lays out every backing under `canvas` once, at its start. A first run may
// wait under the hint before its first tick, and the pills must stand behind
// their lines meanwhile: made after the run start, so that they follow the
// places it gives the HUD on this screen.
class HudLayout : public platform::ComponentOf<HudLayout> {
 public:
  platform::Ref<platform::GameObject> canvas;
  void Start() override;
};

// Makes the backing of a label about to be made under `parent`.
HudBacking& MakeHudBacking(platform::Engine& engine, platform::Transform& parent, const char* name);

}  // namespace scenes
