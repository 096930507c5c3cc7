#include "platform/gles/SceneScaler.h"

#include <algorithm>
#include <cmath>

namespace platform::gles {

namespace {

// Over the budget by this share: down. The cost aimed at when going down,
// and the most a step up may be expected to cost.
constexpr double kSlow = 0.92, kAim = 0.78, kRoomUp = 0.8;
// Windows in a row with room before a step up: rising is slower than falling.
constexpr int kRoomyWindows = 3;

float Quantise(double scale) {
  const double steps = std::floor(scale / SceneScaler::kStep + 1e-6);
  return std::clamp(static_cast<float>(steps * SceneScaler::kStep), SceneScaler::kLowest, 1.0f);
}

}  // namespace

float SceneScaler::Frame(double busySeconds, double budgetSeconds) {
  if (!(budgetSeconds > 0) || !(busySeconds >= 0)) return scale_;
  load_[static_cast<std::size_t>(frames_++)] = busySeconds / budgetSeconds;
  if (frames_ < kWindow) return scale_;
  frames_ = 0;
  std::array<double, kWindow> sorted = load_;
  const auto quartile = sorted.begin() + kWindow * 3 / 4;
  std::nth_element(sorted.begin(), quartile, sorted.end());
  const double load = *quartile;
  // Fill, most of the cost, grows with the pixels: the square of the scale.
  // The rest of the frame does not, so these guesses err on the safe side.
  if (scale_ >= 1) {
    fullLoad_ = load;
    if (wait_ > 0) {
      --wait_;
      return scale_;
    }
  }
  if (load > kSlow) {
    roomy_ = 0;
    if (scale_ < 1 && load >= fullLoad_) {
      // Smaller costs no less than full size did: the pass that scales up
      // eats what the pixels saved.
      scale_ = 1;
      wait_ = nextWait_;
      nextWait_ = std::min(nextWait_ * 2, 64);
      return scale_;
    }
    const float down = Quantise(scale_ * std::sqrt(kAim / load));
    scale_ = std::min(down, Quantise(scale_ - kStep));
  } else if (scale_ < 1) {
    const float up = Quantise(scale_ + kStep);
    const double grown = load * (up / scale_) * (up / scale_);
    roomy_ = grown < kRoomUp ? roomy_ + 1 : 0;
    if (roomy_ >= kRoomyWindows) {
      roomy_ = 0;
      scale_ = up;
    }
  }
  return scale_;
}

}  // namespace platform::gles
