#include "scenes/Art.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace scenes {

namespace {

constexpr double kTwoPi = 6.283185307179586;

double Hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// A note of `seconds` starting at `start`: a wave of the phase (in cycles)
// under a quick attack and an exponential decay, added into `out`.
void Note(std::vector<float>& out, int rate, double start, double seconds, double hz, double decay,
          const std::function<double(double)>& wave, double gain = 1) {
  const auto first = static_cast<std::size_t>(start * rate);
  const auto n = static_cast<std::size_t>(seconds * rate);
  if (out.size() < first + n) out.resize(first + n, 0.0f);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double attack = std::min(1.0, t / 0.004);
    const double release = std::min(1.0, (seconds - t) / 0.01);  // no click at the end
    out[first + i] += static_cast<float>(gain * wave(hz * t) * attack * release * std::exp(-decay * t));
  }
}

double Sine(double p) { return std::sin(kTwoPi * p); }
double Triangle(double p) { return 4.0 * std::abs(p - std::floor(p + 0.5)) - 1.0; }
// A hollow square: odd harmonics only, rounded so it hums rather than buzzes.
double Hollow(double p) { return Sine(p) + Sine(3 * p) / 3 + Sine(5 * p) / 6; }

platform::AudioClipPtr Clip(const char* name, int rate, std::vector<float> samples) {
  // The cues sit under the music, whose loops peak at 0.7.
  float peak = 1e-6f;
  for (float s : samples) peak = std::max(peak, std::abs(s));
  for (float& s : samples) s *= kCuePeak / peak;
  auto c = std::make_shared<platform::AudioClip>();
  c->name = name;
  c->sampleRate = rate;
  c->channels = 1;
  c->samples = std::move(samples);
  return c;
}

std::vector<platform::AudioClipPtr> Make(int rate) {
  std::vector<platform::AudioClipPtr> clips;
  std::vector<float> s;
  // Primary 0 (the dot): a high, bright ping.
  Note(s, rate, 0, 0.22, Hz(88), 18, [](double p) { return Sine(p) + 0.3 * Sine(2 * p); });
  clips.push_back(Clip("cue primary 0", rate, std::move(s)));
  s.clear();
  // Primary 1 (the triangle): two plucked notes a fifth up.
  Note(s, rate, 0, 0.12, Hz(72), 16, Triangle);
  Note(s, rate, 0.09, 0.16, Hz(79), 16, Triangle);
  clips.push_back(Clip("cue primary 1", rate, std::move(s)));
  s.clear();
  // Primary 2 (the bar): a low, round hum.
  Note(s, rate, 0, 0.26, Hz(57), 9, Hollow);
  clips.push_back(Clip("cue primary 2", rate, std::move(s)));
  s.clear();
  // Boost: a rising major arpeggio.
  const int up[4] = {72, 76, 79, 84};
  for (int i = 0; i < 4; ++i) Note(s, rate, 0.07 * i, i == 3 ? 0.35 : 0.12, Hz(up[i]), 8, Sine);
  clips.push_back(Clip("cue boost", rate, std::move(s)));
  s.clear();
  // Bad: two low notes falling a tritone, a little rough.
  Note(s, rate, 0, 0.16, Hz(55), 6, Hollow);
  Note(s, rate, 0.14, 0.3, Hz(49), 6, Hollow);
  clips.push_back(Clip("cue bad", rate, std::move(s)));
  return clips;
}

}  // namespace

std::vector<platform::AudioClipPtr> MakeCueClips(int sampleRate) {
  static std::vector<platform::AudioClipPtr> made;
  static int madeRate = 0;
  if (made.empty() || madeRate != sampleRate) {
    made = Make(sampleRate);
    madeRate = sampleRate;
  }
  return made;
}

}  // namespace scenes
