#pragma once
#include <array>

namespace platform::gles {

// Chooses the scene's resolution (Renderer::SetSceneScale) from what frames
// cost against their budget: down when they are slow, up again when they are
// fast, with a wide gap between the two so that it does not hunt. Knows
// nothing of OpenGL or of a clock; a backend feeds it each frame.
//
// It decides once per window of frames, on the window's upper quartile, so a
// lone slow frame (a scene load, a glyph made) moves nothing. Going down it
// aims below the budget at once; going up it takes one step, and only when
// the cost, grown with the pixels of the step, would still leave room.
// Scaling up is a pass over the whole frame of its own: where a smaller
// scene saves less than that costs, it goes back to full size and waits
// longer each time before it tries again.
class SceneScaler {
 public:
  static constexpr int kWindow = 20;
  static constexpr float kStep = 0.05f;  // scales are multiples of it, so sizes repeat
  // Its lowest: below it the scene blurs badly and saves little, since what
  // does not grow with the pixels (vertices, the pass that scales up) is
  // then most of the frame.
  static constexpr float kLowest = 0.4f;

  // `busySeconds`: what this frame cost before any wait for the next one;
  // `budgetSeconds`: one period of the target rate (0 or less: no budget,
  // the scale stays). Returns the scale for the next frame.
  float Frame(double busySeconds, double budgetSeconds);
  float Scale() const { return scale_; }

 private:
  std::array<double, kWindow> load_{};  // busy over budget, this window's frames
  int frames_ = 0;
  int roomy_ = 0;  // windows in a row with room to go up
  float scale_ = 1;
  double fullLoad_ = 0;  // the last window's load at full size
  int wait_ = 0;         // windows to stay at full size before trying smaller again
  int nextWait_ = 4;
};

}  // namespace platform::gles
