#include "platform/gles/Sharpness.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace platform::gles {

namespace {

constexpr double kWindowMs = 250;
constexpr std::size_t kWindowFrames = 4;
constexpr int kSettleAfterChange = 4;  // the first frames at a new size pay for its new buffers
constexpr double kLongestRiseWaitMs = 60000;

double SlowerQuarter(std::vector<double>& v) {
  const std::size_t at = v.size() * 3 / 4;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(at), v.end());
  return v[at];
}

}  // namespace

void Sharpness::Start(double ratio, double sceneScale) {
  ratio_ = ratio;
  scene_ = sceneScale;
}

void Sharpness::Settle(int frames) {
  settle_ = std::max(settle_, frames);
  intervals_.clear();
  busy_.clear();
  windowStartMs_ = -1;
  slowSinceMs_ = fastSinceMs_ = -1;
}

bool Sharpness::CloseWindow(double nowMs, double intervalMs, double busyMs, double& interval, double& busy,
                            double& windowStart) {
  if (settle_ > 0) {
    --settle_;
    return false;
  }
  if (windowStartMs_ < 0) windowStartMs_ = nowMs;
  intervals_.push_back(intervalMs);
  busy_.push_back(busyMs);
  if (nowMs - windowStartMs_ < kWindowMs || intervals_.size() < kWindowFrames) return false;
  interval = SlowerQuarter(intervals_);
  busy = SlowerQuarter(busy_);
  windowStart = windowStartMs_;
  intervals_.clear();
  busy_.clear();
  windowStartMs_ = nowMs;
  return true;
}

void Sharpness::Fall(double nowMs, double floor, double down, double& ratio, double& scene) {
  // The ratio first; below its floor the scene alone gets smaller, and
  // text and the HUD keep their sharpness.
  if (ratio_ > floor) {
    ratio = std::max(floor, ratio_ * down);
  } else {
    scene = std::max(kLowestScene, scene_ * down);
  }
  // A rise that a fall follows soon was one too many: wait longer before the next.
  riseAfterMs_ =
      nowMs - lastRiseMs_ < riseAfterMs_ + 2000 ? std::min(riseAfterMs_ * 2, kLongestRiseWaitMs) : kRiseAfterMs;
}

void Sharpness::Rise(double nowMs, const Limits& limits, double& ratio, double& scene) {
  // The scene comes back before the ratio rises.
  if (limits.scaling && scene_ < 1) {
    scene = std::min(1.0, scene_ * kStepUp);
  } else {
    ratio = std::min(limits.cap, ratio_ * kStepUp);
  }
  lastRiseMs_ = nowMs;
}

bool Sharpness::Frame(double nowMs, double intervalMs, double busyMs, double periodMs, const Limits& limits) {
  if (!(periodMs > 0) || !(intervalMs >= 0) || !(busyMs >= 0)) return false;
  double interval = 0, busy = 0, windowStart = 0;
  if (!CloseWindow(nowMs, intervalMs, busyMs, interval, busy, windowStart)) return false;

  const double floor = std::min(limits.floor, limits.cap);
  const bool slow = interval > periodMs * kLate;
  // Drawing goes with the pixel count, the square of the ratio or scale: a
  // rise must leave room at the size it rises to.
  const bool cheap = !slow && busy * kStepUp * kStepUp < periodMs * kCheap;
  if (!slow) slowSinceMs_ = -1;
  if (!cheap) fastSinceMs_ = -1;
  if (slow && slowSinceMs_ < 0) slowSinceMs_ = windowStart;
  if (cheap && fastSinceMs_ < 0) fastSinceMs_ = windowStart;

  double ratio = ratio_, scene = scene_;
  const bool canFall = ratio_ > floor || (limits.scaling && scene_ > kLowestScene);
  const bool canRise = ratio_ < limits.cap || (limits.scaling && scene_ < 1);
  if (slow && nowMs - slowSinceMs_ >= kFallAfterMs && canFall) {
    Fall(nowMs, floor, std::clamp(std::sqrt(periodMs / interval) * 0.95, 0.5, 0.95), ratio, scene);
  } else if (cheap && nowMs - fastSinceMs_ >= riseAfterMs_ && canRise) {
    Rise(nowMs, limits, ratio, scene);
  }
  if (ratio == ratio_ && scene == scene_) return false;
  ratio_ = ratio;
  scene_ = scene;
  Settle(kSettleAfterChange);
  return true;
}

}  // namespace platform::gles
