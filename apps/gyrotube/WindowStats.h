#pragma once
#include <array>
#include <chrono>
#include <iosfwd>
#include <vector>

namespace platform::sdl {
class SdlBackend;
}

namespace window {

// The figures of a window run that --stats and --fps print: time to the
// window and to the first frame, and per-frame sums over the steady state,
// which leaves out the first kWarmup frames (they build the scene, compile
// shaders and make the first glyphs). One per run; BeginFrame and EndFrame
// go around every engine frame.
class WindowStats {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr long long kWarmup = 30;
  static constexpr double kSlowSeconds = 0.020;

  explicit WindowStats(Clock::time_point started) : started_(started) {}

  void WindowUp();  // the window, its context and its shaders are ready
  void BeginFrame();
  // `targetRate`: the engine's frames per second (0: unpaced).
  void EndFrame(const platform::sdl::SdlBackend& backend, int targetRate);
  void LoopEnded();

  long long Frames() const { return ran_; }
  void PrintFps(std::ostream& out) const;
  void PrintStats(std::ostream& out, const platform::sdl::SdlBackend& backend) const;

 private:
  double FramesPerSecond() const;
  void PrintSlowFrames(std::ostream& out) const;

  Clock::time_point started_, measureStart_, frameStart_;
  double frameCpuStart_ = 0;
  double windowUp_ = 0, firstFrame_ = 0, wall_ = 0;
  long long ran_ = 0, measured_ = 0;
  double sumFrame_ = 0, sumEvents_ = 0, sumOurs_ = 0, sumPrepare_ = 0, sumSubmit_ = 0, sumSwap_ = 0;
  long long sumDraws_ = 0;
  int maxDraws_ = 0;
  std::vector<float> frameSeconds_;  // each measured frame, pacing included, for its percentiles
  std::vector<float> busySeconds_;   // the same without the wait for the next frame's start
  // Where a frame's wall time went, for the frames that overran: each phase's
  // seconds, and whether it made something for the driver or ran the sound.
  enum Phase { kEvents, kTicks, kLists, kSubmit, kSwap, kSound, kPacing, kPhases };
  struct Slow {
    std::array<float, kPhases> seconds{};
    float late = 0;        // of the pacing, past the time it was to wake
    float cpu = 0;         // this thread's processor time in the frame
    bool made = false;     // a mesh, picture, glyph row, program or target went to the driver
    bool resized = false;  // a new scene size (a target made)
  };
  std::vector<Slow> slow_;
  double sumSceneScale_ = 0;  // the scene's width over the frame's
  long long drawn_ = 0;       // measured frames drawn (the others showed the frame before)
};

}  // namespace window
