#include "scenes/Art.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace scenes {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// One cycle of a wave, read with linear interpolation: table look-ups instead
// of sin() per sample keep both loops under a few tens of milliseconds to make.
class Wave {
 public:
  template <class F>
  explicit Wave(F f) : table_(kSize + 1) {
    for (int i = 0; i <= kSize; ++i)
      table_[static_cast<std::size_t>(i)] = static_cast<float>(f(static_cast<double>(i) / kSize));
  }
  // `phase` in cycles; any value, though [0, 1) skips the reduction.
  float operator()(double phase) const {
    if (phase < 0 || phase >= 1) phase -= std::floor(phase);
    const double p = phase * kSize;
    const auto i = static_cast<std::size_t>(p);
    const float t = static_cast<float>(p - static_cast<double>(i));
    return table_[i] + (table_[i + 1] - table_[i]) * t;
  }

 private:
  static constexpr int kSize = 4096;
  std::vector<float> table_;
};

// The tables are never destroyed: a loop may still be in the making on a
// worker while the process's statics are torn down (its handle joins it).
const Wave& Sine() {
  static const Wave* w = new Wave([](double p) { return std::sin(kTwoPi * p); });
  return *w;
}

// A soft sawtooth: the first harmonics only, so the pad is warm, not buzzy.
const Wave& Soft() {
  static const Wave* w = new Wave([](double p) {
    double v = 0;
    for (int n = 1; n <= 9; ++n) v += std::sin(kTwoPi * n * p) / (n * (1.0 + 0.15 * n));
    return v * 0.6;
  });
  return *w;
}

double Hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// A stereo bus of the loop. Notes that ring past the end go on at the start,
// so the loop has no seam. Most buses write straight into the song's mix, so a
// loop being made holds one stereo buffer, not one per instrument; only a bus
// whose sound feeds an echo keeps buffers of its own until the echo is added.
struct Bus {
  std::vector<float> l, r;  // own buffers, empty when the bus writes into the mix
  std::vector<float> duck;  // the gain over one beat when the bus breathes with the kick
};

// A loop being written: notes are rendered once per distinct sound into a
// mono buffer and then placed wherever they occur, which keeps start-up cheap
// (a pattern repeats the same few dozen sounds hundreds of times).
class Song {
 public:
  Song(int rate, double bpm, int bars)
      : rate_(rate),
        beat_(60.0 / bpm),
        length_(static_cast<std::size_t>(std::llround(bars * 4 * 60.0 / bpm * rate))),
        mixL_(length_, 0.0f),
        mixR_(length_, 0.0f) {}

  // A bus that writes into the mix; with `duck` > 0 it breathes with the kick,
  // dipping by `duck` on every beat and coming back up over the beat.
  Bus Direct(float duck = 0) const {
    Bus bus;
    if (duck > 0) {
      const std::size_t beat = std::max<std::size_t>(1, At(1));
      const float d = Decay(7.0);
      float g = 1;
      bus.duck.resize(beat);
      for (float& k : bus.duck) {
        k = 1.0f - duck * g;
        g *= d;
      }
    }
    return bus;
  }
  // A bus with buffers of its own, for an echo (see PingPong).
  Bus Own() const {
    Bus bus;
    bus.l.assign(length_, 0.0f);
    bus.r.assign(length_, 0.0f);
    return bus;
  }

  std::size_t Length() const { return length_; }
  std::size_t At(double beats) const { return static_cast<std::size_t>(std::llround(beats * beat_ * rate_)); }
  double Seconds(double beats) const { return beats * beat_; }

  // Two detuned soft saws through a gentle low-pass, slow in and out.
  void Pad(Bus& bus, double beat, double beats, int midi, float gain, float pan) {
    const Sound& snd = Cached({1, midi, beats, 0}, [&] {
      const double f = Hz(midi), held = Seconds(beats);
      const auto n = static_cast<std::size_t>((held + 0.9) * rate_);
      std::vector<float> out(n);
      double p1 = 0, p2 = 0.37;
      const double d1 = f * 1.004 / rate_, d2 = f * 0.996 / rate_;
      const float release = Decay(5.0);
      float lp = 0, env = 0;
      const float attack = 1.0f / (0.35f * static_cast<float>(rate_));
      const auto heldFrames = static_cast<std::size_t>(held * rate_);
      for (std::size_t i = 0; i < n; ++i) {
        env = i < heldFrames ? std::min(1.0f, env + attack) : env * release;
        lp += (Soft()(p1) + Soft()(p2) - lp) * 0.12f;
        out[i] = lp * env;
        p1 = Wrap(p1 + d1);
        p2 = Wrap(p2 + d2);
      }
      return out;
    });
    Place(bus, beat, snd, gain, pan);
  }

  // A frequency-modulated bell: bright at the strike, mellow as it rings out.
  void Bell(Bus& bus, double beat, int midi, float gain, float pan, double decay = 2.6) {
    const Sound& snd = Cached({2, midi, 0, decay}, [&] {
      const double f = Hz(midi);
      const auto n = static_cast<std::size_t>(std::min(1.8, 5.0 / decay) * rate_);
      std::vector<float> out(n);
      double pc = 0, pm = 0;
      const double dc = f / rate_, dm = 2.0 * f / rate_;
      float index = 1.8f / static_cast<float>(kTwoPi), env = 1;
      const float indexDecay = Decay(7.0), envDecay = Decay(decay);
      for (std::size_t i = 0; i < n; ++i) {
        const float strike = std::min(1.0f, static_cast<float>(i) / (0.004f * static_cast<float>(rate_)));
        out[i] = Sine()(pc + index * Sine()(pm)) * env * strike;
        pc = Wrap(pc + dc);
        pm = Wrap(pm + dm);
        index *= indexDecay;
        env *= envDecay;
      }
      return out;
    });
    Place(bus, beat, snd, gain, pan);
  }

  // A round bass: a sine with a plucked touch of saw, held for its length.
  void Bass(Bus& bus, double beat, double beats, int midi, float gain, float bite = 0.3f) {
    const Sound& snd = Cached({3, midi, beats, bite}, [&] {
      const double f = Hz(midi), held = Seconds(beats);
      const auto n = static_cast<std::size_t>((held + 0.08) * rate_);
      const auto heldFrames = static_cast<std::size_t>(held * rate_);
      std::vector<float> out(n);
      double p = 0;
      const double d = f / rate_;
      float pluck = 1, tail = 1;
      const float pluckDecay = Decay(9.0), biteDecay = Decay(14.0), tailDecay = Decay(60.0);
      float biteEnv = bite;
      for (std::size_t i = 0; i < n; ++i) {
        const float attack = std::min(1.0f, static_cast<float>(i) / (0.006f * static_cast<float>(rate_)));
        if (i >= heldFrames) tail *= tailDecay;
        out[i] = (Sine()(p) + biteEnv * Soft()(p)) * attack * (0.55f + 0.45f * pluck) * tail;
        p = Wrap(p + d);
        pluck *= pluckDecay;
        biteEnv *= biteDecay;
      }
      return out;
    });
    Place(bus, beat, snd, gain, 0);
  }

  void Kick(Bus& bus, double beat, float gain) {
    const Sound& snd = Cached({4, 0, 0, 0}, [&] {
      const auto n = static_cast<std::size_t>(0.32 * rate_);
      std::vector<float> out(n);
      double phase = 0;
      float sweep = 1, env = 1;
      const float sweepDecay = Decay(28.0), envDecay = Decay(9.0);
      for (std::size_t i = 0; i < n; ++i) {
        phase = Wrap(phase + (48.0 + 95.0 * sweep) / rate_);
        out[i] = Sine()(phase) * env;
        sweep *= sweepDecay;
        env *= envDecay;
      }
      return out;
    });
    Place(bus, beat, snd, gain, 0);
  }

  // Noise, high-passed: a hat.
  void Hat(Bus& bus, double beat, float gain, float pan, double decay = 45) {
    const Sound& snd = Cached({5, 0, 0, decay}, [&] {
      const auto n = static_cast<std::size_t>(0.09 * rate_);
      std::vector<float> out(n);
      std::uint32_t seed = 12345;
      float prev = 0, env = 1;
      const float d = Decay(decay);
      for (std::size_t i = 0; i < n; ++i) {
        const float x = Noise(seed);
        out[i] = (x - prev) * 0.5f * env;
        prev = x;
        env *= d;
      }
      return out;
    });
    Place(bus, beat, snd, gain, pan);
  }

  // Noise, band-passed, in three quick bursts: a clap.
  void Clap(Bus& bus, double beat, float gain) {
    const Sound& snd = Cached({6, 0, 0, 0}, [&] {
      const auto n = static_cast<std::size_t>(0.25 * rate_);
      std::vector<float> out(n);
      std::uint32_t seed = 777;
      float lp = 0, prev = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate_;
        const float x = Noise(seed);
        lp += (x - lp) * 0.35f;
        const float band = lp - prev;
        prev = lp;
        const double burst = t < 0.03 ? std::exp(-std::fmod(t, 0.01) * 300.0) : std::exp(-(t - 0.03) * 16.0);
        out[i] = band * 2.2f * static_cast<float>(burst);
      }
      return out;
    });
    Place(bus, beat, snd, gain, 0.1f);
  }

  // Echo in time with the beat, left and right in turn, added with the bus's
  // own sound into the mix; the bus's buffers are let go. The echo runs round
  // the loop twice so the echoes of the end land in the start as they will
  // when it repeats; only its last `d` frames are kept, which is all the
  // feedback reads.
  void PingPong(Bus& bus, double beats, float feedback, float wet) {
    const std::size_t n = length_;
    const std::size_t d = std::max<std::size_t>(1, At(beats) % n);
    std::vector<float> el(d, 0.0f), er(d, 0.0f);  // slot t % d: the echo at frame t - d, then t
    for (std::size_t t = 0; t < 2 * n; ++t) {
      const std::size_t i = t % n, j = (i + n - d) % n, slot = t % d;
      const float l = bus.r[j] * wet + er[slot] * feedback;
      const float r = bus.l[j] * wet + el[slot] * feedback;
      el[slot] = l;
      er[slot] = r;
      if (t >= n) {
        mixL_[i] += bus.l[i] + l;
        mixR_[i] += bus.r[i] + r;
      }
    }
    bus.l = {};
    bus.r = {};
  }

  // The finished loop as 16-bit stereo; the mix is let go.
  platform::AudioClipPtr Mixdown(const char* name) {
    auto clip = std::make_shared<platform::AudioClip>();
    clip->name = name;
    clip->sampleRate = rate_;
    clip->channels = 2;
    float peak = 1e-6f;
    for (std::size_t i = 0; i < length_; ++i) peak = std::max({peak, std::abs(mixL_[i]), std::abs(mixR_[i])});
    // Music sits under the game: its loudest moment at about -3 dB.
    const float k = 0.7f / peak * 32767.0f;
    clip->pcm16.resize(length_ * 2);
    for (std::size_t i = 0; i < length_; ++i) {
      clip->pcm16[2 * i] = static_cast<std::int16_t>(std::lround(mixL_[i] * k));
      clip->pcm16[2 * i + 1] = static_cast<std::int16_t>(std::lround(mixR_[i] * k));
    }
    mixL_ = {};
    mixR_ = {};
    sounds_.clear();
    return clip;
  }

 private:
  using Sound = std::vector<float>;
  struct Key {
    int instrument, midi;
    double a, b;
    bool operator<(const Key& o) const {
      return std::tie(instrument, midi, a, b) < std::tie(o.instrument, o.midi, o.a, o.b);
    }
  };
  template <class F>
  const Sound& Cached(const Key& key, F make) {
    auto it = sounds_.find(key);
    if (it == sounds_.end()) it = sounds_.emplace(key, make()).first;
    return it->second;
  }
  void Place(Bus& bus, double beat, const Sound& snd, float gain, float pan) {
    const float gl = gain * (1.0f - pan) * 0.7f, gr = gain * (1.0f + pan) * 0.7f;
    const bool own = !bus.l.empty();
    float* L = own ? bus.l.data() : mixL_.data();
    float* R = own ? bus.r.data() : mixR_.data();
    const std::size_t beatLength = std::max<std::size_t>(1, bus.duck.size());
    std::size_t j = At(beat) % length_, b = j % beatLength;
    for (float v : snd) {
      const float k = bus.duck.empty() ? 1.0f : bus.duck[b];
      L[j] += v * gl * k;
      R[j] += v * gr * k;
      if (++j == length_)
        j = b = 0;
      else if (++b == beatLength)
        b = 0;
    }
  }
  // The per-sample factor of an exponential decay at `rate` per second.
  float Decay(double rate) const { return static_cast<float>(std::exp(-rate / rate_)); }
  static double Wrap(double p) { return p >= 1.0 ? p - 1.0 : p; }
  static float Noise(std::uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / 8388608.0f - 1.0f;
  }

  int rate_;
  double beat_;
  std::size_t length_;
  std::map<Key, Sound> sounds_;
  std::vector<float> mixL_, mixR_;
};

// A slow dreamy loop in C major: pad chords, a soft bass and bell arpeggios
// with echoes. 8 bars at 92 beats per minute.
platform::AudioClipPtr ComposeMenu(int rate) {
  Song song(rate, 92, 8);
  Bus pad = song.Direct(), bells = song.Own(), bass = song.Direct();
  const int chords[8][4] = {{53, 57, 60, 64}, {52, 55, 59, 62}, {50, 53, 57, 60}, {48, 52, 55, 59},
                            {53, 57, 60, 64}, {52, 55, 59, 62}, {50, 53, 57, 62}, {55, 59, 62, 65}};
  const int roots[8] = {41, 40, 38, 36, 41, 40, 38, 43};
  const int arp[2][8] = {{0, 1, 2, 3, 4, 3, 2, 1}, {4, 3, 2, 3, 1, 2, 0, 1}};
  for (int bar = 0; bar < 8; ++bar) {
    const double b0 = bar * 4.0;
    for (int k = 0; k < 4; ++k) song.Pad(pad, b0, 3.9, chords[bar][k], 0.05f, -0.5f + k * 0.33f);
    song.Bass(bass, b0, 2.8, roots[bar], 0.22f, 0.15f);
    song.Bass(bass, b0 + 3, 0.9, roots[bar] + 12, 0.12f, 0.15f);
    for (int step = 0; step < 8; ++step) {
      const int idx = arp[bar / 4][step];
      const int note = idx == 4 ? chords[bar][0] + 24 : chords[bar][idx] + 12;
      const float accent = step % 2 == 0 ? 1.0f : 0.7f;
      song.Bell(bells, b0 + step * 0.5, note, 0.09f * accent, step % 2 ? 0.35f : -0.35f);
    }
  }
  song.PingPong(bells, 0.75, 0.38, 0.32f);
  return song.Mixdown("menu music");
}

// A driving loop in A minor: four-on-the-floor kick, claps, off-beat hats, an
// octave bass and a sixteenth-note pluck arpeggio over a pumping pad. 8 bars
// at 124 beats per minute.
platform::AudioClipPtr ComposeGame(int rate) {
  Song song(rate, 124, 8);
  Bus drums = song.Direct(), bass = song.Direct(0.25f), lead = song.Own(), pad = song.Direct(0.6f);
  const int chords[8][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62},
                            {57, 60, 64}, {53, 57, 60}, {55, 59, 62}, {52, 56, 59}};
  const int roots[8] = {45, 41, 36, 43, 45, 41, 43, 40};
  const int arp[16] = {0, 1, 2, 1, 3, 2, 1, 2, 0, 1, 2, 3, 4, 3, 2, 1};
  for (int bar = 0; bar < 8; ++bar) {
    const double b0 = bar * 4.0;
    for (int beat = 0; beat < 4; ++beat) {
      song.Kick(drums, b0 + beat, 0.9f);
      song.Hat(drums, b0 + beat + 0.5, 0.35f, 0.25f);
      song.Hat(drums, b0 + beat + 0.75, 0.12f, -0.25f, 70);
      if (beat % 2 == 1) song.Clap(drums, b0 + beat, 0.5f);
    }
    for (int e = 0; e < 8; ++e) song.Bass(bass, b0 + e * 0.5, 0.4, roots[bar] + (e % 2 ? 12 : 0), 0.3f, 0.45f);
    for (int k = 0; k < 3; ++k) song.Pad(pad, b0, 3.95, chords[bar][k] - 12, 0.045f, -0.4f + k * 0.4f);
    for (int s = 0; s < 16; ++s) {
      const int idx = arp[s];
      const int note = idx >= 3 ? chords[bar][idx - 3] + 24 : chords[bar][idx] + 12;
      song.Bell(lead, b0 + s * 0.25, note, s % 4 == 0 ? 0.085f : 0.06f, s % 2 ? 0.3f : -0.3f, 9.0);
    }
  }
  song.PingPong(lead, 0.75, 0.3, 0.25f);
  return song.Mixdown("game music");
}

// One handle per loop and sample rate for the whole process, so scenes
// built again share it; its samples are made when the loop is first heard
// and may be given back (AudioClip::Release) while it is not playing.
platform::AudioClipPtr Loop(int rate, bool game) {
  static std::map<std::pair<int, bool>, platform::AudioClipPtr> loops;
  platform::AudioClipPtr& slot = loops[{rate, game}];
  if (!slot)
    slot = platform::AudioClip::Made(game ? "game music" : "menu music", rate, 2,
                                     [rate, game] { return game ? ComposeGame(rate) : ComposeMenu(rate); });
  return slot;
}

}  // namespace

platform::AudioClipPtr MakeMenuMusic(int sampleRate) { return Loop(sampleRate, false); }

platform::AudioClipPtr MakeGameMusic(int sampleRate) { return Loop(sampleRate, true); }

std::vector<platform::AudioClipPtr> MakeMusicClips(int sampleRate) {
  return {MakeMenuMusic(sampleRate), MakeGameMusic(sampleRate)};
}

}  // namespace scenes
