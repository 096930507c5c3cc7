/*
 * Measures a window run frame by frame and prints the result as text. BeginFrame stamps the wall
 * and processor clocks, the engine's frame runs, then EndFrame takes the differences, reads the
 * backend's own timings for that frame and adds both to running sums, samples for percentiles and
 * a list of slow frames. The printing methods just read what was gathered. LoopEnded has to come
 * before them, since it fixes the elapsed time that the frame rate is divided by; until then the
 * rate prints as 0.
 */
#include "WindowStats.h"

#include "platform/gles/Renderer.h"
#include "platform/sdl/SdlBackend.h"

#include <algorithm>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>

#if defined(__linux__)
#include <sys/resource.h>
#endif

namespace window {

namespace {

double Since(WindowStats::Clock::time_point t) {
  return std::chrono::duration<double>(WindowStats::Clock::now() - t).count();
}

// The peak covers the process's whole life, warm-up included; off Linux the answer is 0, meaning
// not measured.
double PeakRssMebibytes() {
#if defined(__linux__)
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
#else
  return 0;
#endif
}

// Builds the text in its own stream, so the caller's precision is left alone. Times under 10 ms
// get three decimals: 0.0042 gives "4.200 ms", 0.0167 gives "16.70 ms".
std::string Ms(double seconds) {
  std::ostringstream s;
  s << std::fixed << std::setprecision(seconds < 0.01 ? 3 : 2) << seconds * 1000 << " ms";
  return s.str();
}

}  // namespace

void WindowStats::WindowUp() { windowUp_ = Since(started_); }

// ran_ counts finished frames, so when it equals kWarmup, 30, the 31st is about to start, the
// first that EndFrame adds to the sums. Restarting the clock there keeps wall_ and measured_ about
// the same frames.
void WindowStats::BeginFrame() {
  // A run shorter than the warm-up is measured whole.
  if (ran_ == 0 || ran_ == kWarmup) measureStart_ = Clock::now();
  frameStart_ = Clock::now();
  frameCpuStart_ = platform::gles::ThreadCpuSeconds();
}

void WindowStats::EndFrame(const platform::sdl::SdlBackend& backend, int targetRate) {
  // Unpaced leaves the period at 0, so kSlowSeconds alone sets the slow limit below. A target of
  // 50 gives a period of 20 ms and a limit of 22 ms; at 60 a tenth over is 18.3 ms, so the 20 ms
  // floor decides.
  const double period = targetRate > 0 ? 1.0 / targetRate : 0;
  // Both clocks are read before any bookkeeping, so the cost of the statistics stays out of the
  // frame.
  const double frameCpu = platform::gles::ThreadCpuSeconds() - frameCpuStart_;
  const double frameSeconds = Since(frameStart_);
  ++ran_;
  if (ran_ == 1) firstFrame_ = Since(started_);
  if (ran_ <= kWarmup) return;
  const auto& rs = backend.RenderStats();
  ++measured_;
  sumFrame_ += frameSeconds;
  sumPrepare_ += rs.prepareSeconds;
  sumSubmit_ += rs.submitSeconds;
  sumSwap_ += backend.SwapSeconds();
  sumEvents_ += backend.EventSeconds();
  // Processor time, not wall time: a preferences write waits on the disk,
  // and a busy machine can stop the thread, neither of which is work.
  sumOurs_ += frameCpu - rs.submitCpuSeconds - backend.SwapCpuSeconds() - backend.EventCpuSeconds();
  sumDraws_ += rs.drawCalls;
  maxDraws_ = std::max(maxDraws_, rs.drawCalls);
  frameSeconds_.push_back(static_cast<float>(frameSeconds));
  // Pacing is timed apart from the frame, so the difference is held at 0 or above.
  const double busy = std::max(0.0, frameSeconds - backend.PaceSeconds());
  busySeconds_.push_back(static_cast<float>(busy));
  // Over 20 ms, and plainly over a period of the target rate (the menu's is 20 ms).
  if (frameSeconds > std::max(kSlowSeconds, 1.1 * period)) {
    Slow s;
    s.seconds[kEvents] = static_cast<float>(backend.EventSeconds());
    s.seconds[kLists] = static_cast<float>(rs.prepareSeconds);
    s.seconds[kSubmit] = static_cast<float>(rs.submitSeconds);
    s.seconds[kSwap] = static_cast<float>(backend.SwapSeconds());
    s.seconds[kSound] = static_cast<float>(backend.SoundSeconds());
    s.seconds[kPacing] = static_cast<float>(backend.PaceSeconds());
    // The array starts zeroed and kTicks is not yet set, so this sums just the six phases the
    // backend timed.
    double known = 0;
    for (float v : s.seconds) known += v;
    // The rest is the engine's: the ticks, a scene load, the frame's tasks.
    s.seconds[kTicks] = static_cast<float>(std::max(0.0, frameSeconds - known));
    s.late = static_cast<float>(backend.LateSeconds());
    s.cpu = static_cast<float>(frameCpu);
    // A remade target counts as made too, so resized frames are a subset of the made ones.
    s.resized = rs.targetsMade > 0;
    s.made = s.resized || rs.meshesMade > 0 || rs.picturesMade > 0 || rs.atlasUploads > 0 || rs.programsLinked > 0;
    slow_.push_back(s);
  }
  drawn_ += backend.Drew() ? 1 : 0;
  if (backend.DrawableWidth() > 0)
    sumSceneScale_ += static_cast<double>(rs.sceneWidth) / static_cast<double>(backend.DrawableWidth());
}

void WindowStats::LoopEnded() { wall_ = Since(measureStart_); }

double WindowStats::FramesPerSecond() const { return wall_ > 0 ? static_cast<double>(measured_) / wall_ : 0; }

void WindowStats::PrintFps(std::ostream& out) const {
  out << "gyrotube: " << ran_ << " frames, " << FramesPerSecond() << " frames per second\n";
}

void WindowStats::PrintSlowFrames(std::ostream& out) const {
  // Indexed by Phase, so the order has to follow the enum.
  static constexpr const char* kNames[kPhases] = {
      "window events", "the engine's frame", "draw lists", "GL calls", "swap", "sound", "pacing"};
  std::vector<float> busy = busySeconds_;
  std::sort(busy.begin(), busy.end());
  // The index is rounded down and capped at the last sample: 200 frames give index 198 for p99,
  // and a single frame gives 0 for either figure.
  const auto at = [&busy](std::size_t percent) {
    return busy.empty() ? 0.0 : busy[std::min(busy.size() - 1, busy.size() * percent / 100)];
  };
  out << "gyrotube: busy time (a frame without its wait for the next): median " << Ms(at(50)) << ", p99 " << Ms(at(99))
      << "\n";
  // Each value is divided by n as it is added, so the totals below are means already and need no
  // second pass.
  const auto n = static_cast<double>(std::max<std::size_t>(1, slow_.size()));
  std::array<double, kPhases> mean{};
  std::array<int, kPhases> most{};
  double late = 0, cpu = 0, wall = 0;
  int made = 0, resized = 0;
  for (const Slow& s : slow_) {
    std::size_t top = 0;
    for (std::size_t i = 0; i < kPhases; ++i) {
      mean[i] += s.seconds[i] / n;
      wall += s.seconds[i] / n;
      // Strictly greater, so a tie stays with the earlier phase.
      if (s.seconds[i] > s.seconds[top]) top = i;
    }
    ++most[top];
    late += s.late / n;
    cpu += s.cpu / n;
    made += s.made ? 1 : 0;
    resized += s.resized ? 1 : 0;
  }
  out << "gyrotube: slow frames (over " << Ms(kSlowSeconds) << " and a tenth over the period): " << slow_.size();
  if (slow_.empty()) {
    out << "\n";
    return;
  }
  out << "; on average";
  for (std::size_t i = 0; i < kPhases; ++i) out << (i ? ", " : " ") << kNames[i] << " " << Ms(mean[i]);
  out << " (" << Ms(late) << " of it woken late); the main thread's processor time " << Ms(cpu) << " of " << Ms(wall)
      << "; most of the frame in:";
  for (std::size_t i = 0; i < kPhases; ++i)
    if (most[i] > 0) out << " " << kNames[i] << " " << most[i] << ",";
  out << " " << made << " made something for the driver (" << resized << " a new scene size)\n";
}

void WindowStats::PrintStats(std::ostream& out, const platform::sdl::SdlBackend& backend) const {
  // With nothing measured the divisor is 1, so the averages print as 0 rather than dividing by
  // zero.
  const double n = measured_ > 0 ? static_cast<double>(measured_) : 1;
  const auto& rs = backend.RenderStats();
  out << std::fixed << std::setprecision(1);
  out << "gyrotube: " << backend.DrawableWidth() << "x" << backend.DrawableHeight() << ", " << ran_ << " frames, "
      << FramesPerSecond() << " frames per second after the first " << kWarmup << "\n";
  out << "gyrotube: per frame: our code " << Ms(sumOurs_ / n) << " of processor time (renderer preparation "
      << Ms(sumPrepare_ / n) << " of it), GL calls " << Ms(sumSubmit_ / n) << ", swap " << Ms(sumSwap_ / n)
      << ", window events " << Ms(sumEvents_ / n) << ", whole frame " << Ms(sumFrame_ / n) << "\n";
  std::vector<float> sorted = frameSeconds_;
  std::sort(sorted.begin(), sorted.end());
  const double p99 = sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
  const auto slow = std::count_if(sorted.begin(), sorted.end(), [](float s) { return s > 0.025f; });
  // An even count takes the upper of the two middle frames: index 2 of 4.
  out << "gyrotube: frame times: median " << Ms(sorted.empty() ? 0 : sorted[sorted.size() / 2]) << ", p99 " << Ms(p99)
      << ", " << std::setprecision(2) << 100.0 * static_cast<double>(slow) / n << " % over 25 ms; scene drawn at "
      << sumSceneScale_ / n << " of the frame's width (mean), "
      << static_cast<double>(rs.sceneWidth) / std::max(1, backend.DrawableWidth()) << " at the end; " << drawn_
      << " of " << measured_ << " frames drawn (the rest showed the frame before)\n"
      << std::setprecision(1);
  PrintSlowFrames(out);
  out << "gyrotube: draw calls per frame " << static_cast<double>(sumDraws_) / n << " (at most " << maxDraws_
      << "), last frame " << rs.instances << " objects, " << rs.triangles << " triangles, " << rs.uiQuads
      << " interface quads\n";
  out << "gyrotube: first frame shown " << Ms(firstFrame_) << " after start (window, context and shaders "
      << Ms(windowUp_) << ")\n";
  out << "gyrotube: peak resident memory " << PeakRssMebibytes() << " MiB\n";
  out << "gyrotube: video " << backend.VideoDriver() << ", " << backend.ContextDescription() << ", sound "
      << (backend.AudioDriver().empty() ? "none" : backend.AudioDriver())
      << (backend.Vsync() ? ", vsync" : ", no vsync") << "\n";
}

}  // namespace window
