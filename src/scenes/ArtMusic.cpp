#include "scenes/Art.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace scenes {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// One cycle of a wave, read with linear interpolation: table look-ups instead
// of sin() per sample keep the loops cheap to play (a tenth of a millisecond
// of processor time for a frame's sound).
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

double Wrap(double p) { return p >= 1.0 ? p - 1.0 : p; }

float Noise(std::uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return static_cast<float>(s >> 8) / 8388608.0f - 1.0f;
}

// One sound of an instrument, made a sample at a time: its recipe's fixed
// values and its running state, small enough to copy. `at` is the next
// sample of the sound, `length` its end.
struct Voice {
  enum Kind { Pad, Bell, Bass, Kick, Hat, Clap };
  Kind kind = Pad;
  int rate = 44100;
  std::size_t at = 0, length = 0, held = 0;
  double p1 = 0, p2 = 0, d1 = 0, d2 = 0;  // phases and their steps, in cycles
  float k1 = 0, k2 = 0, k3 = 0;           // per-sample factors of the recipe
  float e1 = 0, e2 = 0, e3 = 0, e4 = 0;   // envelopes and filter states
  std::uint32_t seed = 0;

  // The next `n` samples into `out` (n at most what is left).
  void Render(float* out, std::size_t n) {
    const std::size_t end = at + n;
    const Wave &sine = Sine(), &soft = Soft();
    switch (kind) {
      case Pad:  // e1 the envelope, e2 the low-pass, k1 the attack, k2 the release
        for (; at < end; ++at) {
          e1 = at < held ? std::min(1.0f, e1 + k1) : e1 * k2;
          e2 += (soft(p1) + soft(p2) - e2) * 0.12f;
          *out++ = e2 * e1;
          p1 = Wrap(p1 + d1);
          p2 = Wrap(p2 + d2);
        }
        break;
      case Bell:  // e1 the modulation index, e2 the envelope
        for (; at < end; ++at) {
          const float strike = std::min(1.0f, static_cast<float>(at) / (0.004f * static_cast<float>(rate)));
          *out++ = sine(p1 + e1 * sine(p2)) * e2 * strike;
          p1 = Wrap(p1 + d1);
          p2 = Wrap(p2 + d2);
          e1 *= k1;
          e2 *= k2;
        }
        break;
      case Bass:  // e1 the pluck, e2 the tail, e3 the bite
        for (; at < end; ++at) {
          const float attack = std::min(1.0f, static_cast<float>(at) / (0.006f * static_cast<float>(rate)));
          if (at >= held) e2 *= k3;
          *out++ = (sine(p1) + e3 * soft(p1)) * attack * (0.55f + 0.45f * e1) * e2;
          p1 = Wrap(p1 + d1);
          e1 *= k1;
          e3 *= k2;
        }
        break;
      case Kick:  // e1 the sweep, e2 the envelope
        for (; at < end; ++at) {
          p1 = Wrap(p1 + (48.0 + 95.0 * e1) / rate);
          *out++ = sine(p1) * e2;
          e1 *= k1;
          e2 *= k2;
        }
        break;
      case Hat:  // e1 the last noise, e2 the envelope
        for (; at < end; ++at) {
          const float x = Noise(seed);
          *out++ = (x - e1) * 0.5f * e2;
          e1 = x;
          e2 *= k1;
        }
        break;
      case Clap:  // e1 the low-pass, e2 its last value
        for (; at < end; ++at) {
          const double t = static_cast<double>(at) / rate;
          const float x = Noise(seed);
          e1 += (x - e1) * 0.35f;
          const float band = e1 - e2;
          e2 = e1;
          const double burst = t < 0.03 ? std::exp(-std::fmod(t, 0.01) * 300.0) : std::exp(-(t - 0.03) * 16.0);
          *out++ = band * 2.2f * static_cast<float>(burst);
        }
        break;
    }
  }
  void Skip(std::size_t n) {
    float scratch[256];
    while (n > 0) {
      const std::size_t k = std::min<std::size_t>(n, 256);
      Render(scratch, k);
      n -= k;
    }
  }
};

// A note of the score: a voice started at frame `start` of the loop, into the
// mix or into the echoed bus, at a gain per side, breathing with the kick
// where `duck` is set.
struct Note {
  Voice sound;  // as it starts
  std::size_t start = 0;
  bool echoed = false;
  float gainL = 0, gainR = 0;
  const std::vector<float>* duck = nullptr;
};

// A stereo bus of the loop: into the mix, ducked with the kick or not, or
// into the one bus the echo repeats (see PingPong).
struct Bus {
  bool echoed = false;
  std::vector<float> duck;  // the gain over one beat when the bus breathes with the kick
};

// A loop: its score of notes and the echo of one bus. Notes that ring past
// the end go on at the start, so the loop has no seam; the echo is taken as
// it stands when the loop comes round again. It is written, note by note, as
// a score, and its samples are made from the score a block at a time as it
// plays (Stream): the loop as a whole is never held.
class Song {
 public:
  Song(int rate, double bpm, int bars)
      : rate_(rate), beat_(60.0 / bpm), length_(static_cast<std::size_t>(std::llround(bars * 4 * 60.0 / bpm * rate))) {}

  // A bus into the mix; with `duck` > 0 it breathes with the kick, dipping by
  // `duck` on every beat and coming back up over the beat.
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
  // The bus the echo repeats (one a song).
  static Bus Own() {
    Bus bus;
    bus.echoed = true;
    return bus;
  }

  std::size_t Length() const { return length_; }
  std::size_t At(double beats) const { return static_cast<std::size_t>(std::llround(beats * beat_ * rate_)); }
  double Seconds(double beats) const { return beats * beat_; }

  // Two detuned soft saws through a gentle low-pass, slow in and out.
  void Pad(const Bus& bus, double beat, double beats, int midi, float gain, float pan) {
    Voice v = Start(Voice::Pad);
    const double f = Hz(midi), held = Seconds(beats);
    v.length = static_cast<std::size_t>((held + 0.9) * rate_);
    v.held = static_cast<std::size_t>(held * rate_);
    v.p2 = 0.37;
    v.d1 = f * 1.004 / rate_;
    v.d2 = f * 0.996 / rate_;
    v.k1 = 1.0f / (0.35f * static_cast<float>(rate_));
    v.k2 = Decay(5.0);
    Place(bus, beat, v, gain, pan);
  }

  // A frequency-modulated bell: bright at the strike, mellow as it rings out.
  void Bell(const Bus& bus, double beat, int midi, float gain, float pan, double decay = 2.6) {
    Voice v = Start(Voice::Bell);
    const double f = Hz(midi);
    v.length = static_cast<std::size_t>(std::min(1.8, 5.0 / decay) * rate_);
    v.d1 = f / rate_;
    v.d2 = 2.0 * f / rate_;
    v.e1 = 1.8f / static_cast<float>(kTwoPi);
    v.e2 = 1;
    v.k1 = Decay(7.0);
    v.k2 = Decay(decay);
    Place(bus, beat, v, gain, pan);
  }

  // A round bass: a sine with a plucked touch of saw, held for its length.
  void Bass(const Bus& bus, double beat, double beats, int midi, float gain, float bite = 0.3f) {
    Voice v = Start(Voice::Bass);
    const double f = Hz(midi), held = Seconds(beats);
    v.length = static_cast<std::size_t>((held + 0.08) * rate_);
    v.held = static_cast<std::size_t>(held * rate_);
    v.d1 = f / rate_;
    v.e1 = v.e2 = 1;
    v.e3 = bite;
    v.k1 = Decay(9.0);
    v.k2 = Decay(14.0);
    v.k3 = Decay(60.0);
    Place(bus, beat, v, gain, 0);
  }

  void Kick(const Bus& bus, double beat, float gain) {
    Voice v = Start(Voice::Kick);
    v.length = static_cast<std::size_t>(0.32 * rate_);
    v.e1 = v.e2 = 1;
    v.k1 = Decay(28.0);
    v.k2 = Decay(9.0);
    Place(bus, beat, v, gain, 0);
  }

  // Noise, high-passed: a hat.
  void Hat(const Bus& bus, double beat, float gain, float pan, double decay = 45) {
    Voice v = Start(Voice::Hat);
    v.length = static_cast<std::size_t>(0.09 * rate_);
    v.seed = 12345;
    v.e2 = 1;
    v.k1 = Decay(decay);
    Place(bus, beat, v, gain, pan);
  }

  // Noise, band-passed, in three quick bursts: a clap.
  void Clap(const Bus& bus, double beat, float gain) {
    Voice v = Start(Voice::Clap);
    v.length = static_cast<std::size_t>(0.25 * rate_);
    v.seed = 777;
    Place(bus, beat, v, gain, 0.1f);
  }

  // Echo in time with the beat, left and right in turn, of the echoed bus,
  // added with the bus's own sound into the mix.
  void PingPong(double beats, float feedback, float wet) {
    echoDelay_ = std::max<std::size_t>(1, At(beats) % length_);
    feedback_ = feedback;
    wet_ = wet;
  }

  // The loop as 16-bit stereo, made as it plays, its loudest moment at about
  // -3 dB: music sits under the game.
  platform::AudioClipPtr Mixdown(const char* name) const;

 private:
  friend class SongStream;
  Voice Start(Voice::Kind kind) const {
    Voice v;
    v.kind = kind;
    v.rate = rate_;
    return v;
  }
  void Place(const Bus& bus, double beat, const Voice& v, float gain, float pan) {
    if (v.length >= length_) throw std::logic_error("a note longer than its loop");
    Note n;
    n.sound = v;
    n.start = At(beat) % length_;
    n.echoed = bus.echoed;
    n.gainL = gain * (1.0f - pan) * 0.7f;
    n.gainR = gain * (1.0f + pan) * 0.7f;
    if (!bus.duck.empty()) {
      // The shape outlives the bus that asked for it: one copy per shape.
      auto it = std::find_if(ducks_.begin(), ducks_.end(), [&](const auto& d) { return *d == bus.duck; });
      if (it == ducks_.end()) it = ducks_.insert(ducks_.end(), std::make_shared<std::vector<float>>(bus.duck));
      n.duck = it->get();
    }
    notes_.push_back(n);
  }
  // The per-sample factor of an exponential decay at `rate` per second.
  float Decay(double rate) const { return static_cast<float>(std::exp(-rate / rate_)); }

  int rate_;
  double beat_;
  std::size_t length_;
  std::vector<Note> notes_;  // in the order they were written: the mix adds them in that order
  std::vector<std::shared_ptr<std::vector<float>>> ducks_;
  std::size_t echoDelay_ = 0;
  float feedback_ = 0, wet_ = 0;
};

// Plays a song's score. Every sample is the sum, in the score's order, of
// the notes sounding at its frame, then of the echoed bus and its echo; the
// echo's delay line holds the bus and the echo of the last `delay` frames.
// Made once, on the worker, it measures the loop's peak (the gain of its
// 16-bit samples) and the state of everything at the loop's start, which
// playing from the start then copies.
class SongStream : public platform::SampleStream {
 public:
  explicit SongStream(const Song& song)
      : SampleStream(song.length_, 2),
        notes_(song.notes_),
        ducks_(song.ducks_),
        length_(song.length_),
        delay_(song.echoDelay_),
        feedback_(song.feedback_),
        wet_(song.wet_) {
    mixL_.resize(kBlock);
    mixR_.resize(kBlock);
    busL_.resize(kBlock);
    busR_.resize(kBlock);
    voice_.resize(kBlock);
    // The notes as they sound at the loop's start: the ones that ring past
    // its end go on there, from where the end leaves them.
    for (Note& n : notes_)
      if (n.start + n.sound.length > length_) {
        Voice tail = n.sound;
        tail.Skip(length_ - n.start);
        startVoices_.push_back(tail);
      } else {
        startVoices_.push_back(n.sound);
        startVoices_.back().at = n.sound.length;  // silent until its start
      }
    if (delay_ > 0) {
      // The echo at the loop's start is the one its end leaves when the
      // loop comes round: the bus's last `delay` frames, then the echo run
      // once round the whole loop, as the loop repeats.
      startBus_.assign(2 * delay_, 0.0f);
      startEcho_.assign(2 * delay_, 0.0f);
      Seek(length_ - delay_);
      std::vector<float> l(kBlock), r(kBlock);
      for (std::size_t done = 0; done < delay_;) {
        const std::size_t n = std::min(kBlock, delay_ - done);
        EchoedBus(l.data(), r.data(), n);
        for (std::size_t k = 0; k < n; ++k) {
          startBus_[2 * (done + k)] = l[k];
          startBus_[2 * (done + k) + 1] = r[k];
        }
        done += n;
      }
      // The delay line's slot of frame t of the pass is t % delay.
      echoBus_ = startBus_;
      echo_ = startEcho_;
      slot_ = 0;
      Seek(0);
      for (std::size_t done = 0; done < length_;) {
        const std::size_t n = std::min(kBlock, length_ - done);
        EchoedBus(l.data(), r.data(), n);
        for (std::size_t k = 0; k < n; ++k) Echo(l[k], r[k]);
        done += n;
      }
      startBus_ = echoBus_;
      startEcho_ = echo_;
      startSlot_ = slot_;
    }
    // The peak of the whole loop sets the gain of its samples.
    Rewind();
    float peak = 1e-6f;
    for (std::size_t done = 0; done < length_;) {
      const std::size_t n = std::min(kBlock, length_ - done);
      Mix(n);
      for (std::size_t k = 0; k < n; ++k) peak = std::max({peak, std::abs(mixL_[k]), std::abs(mixR_[k])});
      done += n;
    }
    gain_ = 0.7f / peak * 32767.0f;
    Rewind();
  }

 protected:
  void Restart() override { Rewind(); }
  void Render(std::int16_t* out, std::size_t count) override {
    while (count > 0) {
      const std::size_t n = std::min(count, kBlock);
      Mix(n);
      for (std::size_t k = 0; k < n; ++k) {
        *out++ = static_cast<std::int16_t>(std::lround(mixL_[k] * gain_));
        *out++ = static_cast<std::int16_t>(std::lround(mixR_[k] * gain_));
      }
      count -= n;
    }
  }

 private:
  static constexpr std::size_t kBlock = 1024;

  void Rewind() {
    voices_ = startVoices_;
    at_ = 0;
    echoBus_ = startBus_;
    echo_ = startEcho_;
    slot_ = startSlot_;
  }
  // Every voice as it sounds at frame `frame` of the loop.
  void Seek(std::size_t frame) {
    voices_.clear();
    for (const Note& n : notes_) {
      Voice v = n.sound;
      const std::size_t into = (frame + length_ - n.start) % length_;
      if (into < v.length)
        v.Skip(into);
      else
        v.at = v.length;
      voices_.push_back(v);
    }
    at_ = frame;
  }

  // The next `n` frames (not past the loop's end) of the notes of the mix
  // (echoed false) or of the echoed bus, added into l and r.
  void Notes(bool echoed, float* l, float* r, std::size_t n) {
    for (std::size_t i = 0; i < notes_.size(); ++i)
      if (notes_[i].echoed == echoed) Play(notes_[i], voices_[i], l, r, n);
  }

  // One note's part of the next `n` frames.
  void Play(const Note& note, Voice& v, float* l, float* r, std::size_t n) {
    for (std::size_t k = 0; k < n;) {
      const std::size_t frame = at_ + k;
      if (frame == note.start) v = note.sound;  // the note starts (again)
      if (v.at >= v.length) {
        // Silent until the note starts in this block, if it does.
        if (note.start <= frame || note.start >= at_ + n) return;
        k = note.start - at_;
        continue;
      }
      const std::size_t run = std::min({n - k, v.length - v.at, note.start > frame ? note.start - frame : n - k});
      v.Render(voice_.data(), run);
      Add(note, frame, l + k, r + k, run);
      k += run;
    }
  }

  // The voice's last `run` samples, made at loop frame `frame` on, into L and R.
  void Add(const Note& note, std::size_t frame, float* L, float* R, std::size_t run) const {
    const float gl = note.gainL, gr = note.gainR;
    if (!note.duck) {
      for (std::size_t j = 0; j < run; ++j) {
        L[j] += voice_[j] * gl;
        R[j] += voice_[j] * gr;
      }
      return;
    }
    const std::vector<float>& duck = *note.duck;
    for (std::size_t j = 0, b = frame % duck.size(); j < run; ++j) {
      L[j] += voice_[j] * gl * duck[b];
      R[j] += voice_[j] * gr * duck[b];
      if (++b == duck.size()) b = 0;
    }
  }

  // The echoed bus alone, for the echo's start.
  void EchoedBus(float* l, float* r, std::size_t n) {
    std::fill(l, l + n, 0.0f);
    std::fill(r, r + n, 0.0f);
    Notes(true, l, r, n);
    Advance(n);
  }

  // One frame of the echoed bus through the delay line; the echo out.
  std::pair<float, float> Echo(float l, float r) {
    const std::size_t s = 2 * slot_;
    const float el = echoBus_[s + 1] * wet_ + echo_[s + 1] * feedback_;
    const float er = echoBus_[s] * wet_ + echo_[s] * feedback_;
    echo_[s] = el;
    echo_[s + 1] = er;
    echoBus_[s] = l;
    echoBus_[s + 1] = r;
    if (++slot_ == delay_) slot_ = 0;
    return {el, er};
  }

  // The next `n` frames of the whole loop into mixL_, mixR_.
  void Mix(std::size_t n) {
    std::fill(mixL_.begin(), mixL_.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
    std::fill(mixR_.begin(), mixR_.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
    Notes(false, mixL_.data(), mixR_.data(), n);
    if (delay_ > 0) {
      std::fill(busL_.begin(), busL_.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
      std::fill(busR_.begin(), busR_.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
      Notes(true, busL_.data(), busR_.data(), n);
      for (std::size_t k = 0; k < n; ++k) {
        const auto [el, er] = Echo(busL_[k], busR_[k]);
        mixL_[k] += busL_[k] + el;
        mixR_[k] += busR_[k] + er;
      }
    }
    Advance(n);
    if (at_ == 0 && delay_ > 0) {
      // Round again: the echo as it stands at every start, so every pass
      // is the same.
      echoBus_ = startBus_;
      echo_ = startEcho_;
      slot_ = startSlot_;
    }
  }

  void Advance(std::size_t n) {
    at_ += n;
    if (at_ == length_) at_ = 0;
  }

  std::vector<Note> notes_;
  std::vector<std::shared_ptr<std::vector<float>>> ducks_;  // what the notes' `duck` point at
  std::size_t length_, delay_;
  float feedback_, wet_;
  float gain_ = 1;
  std::vector<Voice> voices_, startVoices_;
  std::size_t at_ = 0;                                        // the loop's frame made next
  std::vector<float> echoBus_, echo_, startBus_, startEcho_;  // L, R interleaved, slot by slot
  std::size_t slot_ = 0, startSlot_ = 0;
  std::vector<float> mixL_, mixR_, busL_, busR_, voice_;
};

platform::AudioClipPtr Song::Mixdown(const char* name) const {
  auto clip = std::make_shared<platform::AudioClip>();
  clip->name = name;
  clip->sampleRate = rate_;
  clip->channels = 2;
  clip->stream = std::make_shared<SongStream>(*this);
  return clip;
}

// A slow dreamy loop in C major: pad chords, a soft bass and bell arpeggios
// with echoes. 8 bars at 92 beats per minute.
platform::AudioClipPtr ComposeMenu(int rate) {
  Song song(rate, 92, 8);
  const Bus pad = song.Direct(), bells = Song::Own(), bass = song.Direct();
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
  song.PingPong(0.75, 0.38, 0.32f);
  return song.Mixdown("menu music");
}

// A driving loop in A minor: four-on-the-floor kick, claps, off-beat hats, an
// octave bass and a sixteenth-note pluck arpeggio over a pumping pad. 8 bars
// at 124 beats per minute.
platform::AudioClipPtr ComposeGame(int rate) {
  Song song(rate, 124, 8);
  const Bus drums = song.Direct(), bass = song.Direct(0.25f), lead = Song::Own(), pad = song.Direct(0.6f);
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
  song.PingPong(0.75, 0.3, 0.25f);
  return song.Mixdown("game music");
}

// One handle per loop and sample rate for the whole process, so scenes
// built again share it; it is measured when the loop is first heard, and
// what that keeps (a few hundred kilobytes) may be given back
// (AudioClip::Release) while it is not playing.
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
