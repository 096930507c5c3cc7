#pragma once
#include <vector>

namespace platform::gles {

// Chooses how sharp a page draws from how its frames come: the canvas's
// pixel ratio (device pixels per CSS pixel), and below the ratio's floor the
// 3D scene's share of the canvas (Renderer::SetSceneScale; the interface
// stays sharp). Knows nothing of a browser or a clock: the backend feeds it
// each frame.
//
// Frames are judged a quarter second at a time, by the slower quarter of the
// window. A frame is late when it came over 1.2 periods after the one before
// (a frame that misses the screen's refresh waits a whole period for the
// next): a second of late frames lowers the ratio (or the scene). A frame is
// cheap when it came on time and its thread was free again within 0.8 of a
// period even at the next step's pixel count: three seconds of cheap frames
// raise the ratio (or the scene, first). The thread's busy time must include
// what the browser did for the frame after our code (the canvas's copy, the
// wait for its drawing): the interval alone cannot say a frame is cheap, since
// the screen's refresh holds it at one period however little it cost.
class Sharpness {
 public:
  struct Limits {
    double floor = 1, cap = 2;  // the ratio's range: the floor is never above the cap
    // Whether the scene's scale is chosen here (false: it holds what it was given).
    bool scaling = true;
  };
  // Below this the scene blurs and saves little: the rest of the frame stays.
  static constexpr double kLowestScene = 0.4;
  static constexpr double kLate = 1.2, kCheap = 0.8;
  static constexpr double kFallAfterMs = 1000, kRiseAfterMs = 3000;
  static constexpr double kStepUp = 1.25;

  // The first ratio: the cap, and the scene at `sceneScale`.
  void Start(double ratio, double sceneScale);
  // Forgets the frames measured so far and leaves the next few out: they are
  // slow for a reason of their own (a scene load, a new canvas size, a return).
  void Settle(int frames);
  // One frame at `nowMs`: the time since the one before and how long its
  // thread was busy with it, against the target period. True when the ratio
  // or the scene's scale changed.
  bool Frame(double nowMs, double intervalMs, double busyMs, double periodMs, const Limits& limits);

  double Ratio() const { return ratio_; }
  double SceneScale() const { return scene_; }
  // Set from outside (a new screen, a held scale): clamps nothing.
  void SetRatio(double r) { ratio_ = r; }

 private:
  // Takes in one frame; true when it closed a window, with the window's
  // slower-quarter interval and busy time and the time it began.
  bool CloseWindow(double nowMs, double intervalMs, double busyMs, double& interval, double& busy, double& windowStart);
  // The ratio or scene after a fall by `down`, or a rise by one step.
  void Fall(double nowMs, double floor, double down, double& ratio, double& scene);
  void Rise(double nowMs, const Limits& limits, double& ratio, double& scene);

  double ratio_ = 1, scene_ = 1;
  std::vector<double> intervals_, busy_;
  double windowStartMs_ = -1;
  double slowSinceMs_ = -1, fastSinceMs_ = -1;  // start of the run of slow (cheap) windows
  int settle_ = 0;                              // frames still left out of the measure
  double riseAfterMs_ = kRiseAfterMs;           // how long frames must be cheap before a rise
  double lastRiseMs_ = -1e9;
};

}  // namespace platform::gles
