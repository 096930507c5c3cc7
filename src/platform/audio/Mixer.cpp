#include "platform/audio/Mixer.h"

#include "platform/Audio.h"
#include "platform/Engine.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

Mixer::Mixer(int sampleRate, int channels)
    : sampleRate_(std::max(1, sampleRate)), channels_(std::clamp(channels, 1, 2)) {
  sources_.reserve(8);
}

void Mixer::Mix(Engine& engine, float* out, std::size_t frames) {
  const std::size_t n = frames * static_cast<std::size_t>(channels_);
  std::fill(out, out + n, 0.0f);
  lastSources_ = 0;
  if (engine.AudioPaused() || frames == 0) return;

  sources_.clear();
  for (GameObject* root : engine.Roots())
    if (!root->IsTemplate()) root->GetComponentsInChildren(sources_, true);
  for (AudioSource* s : sources_) {
    if (!s->enabled || !s->Playing()) continue;
    ++lastSources_;
    MixSource(*s, out, frames);
  }
  // Several loud sources could sum past full scale: clip rather than wrap.
  for (std::size_t i = 0; i < n; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

namespace {

// How a clip's frames go into the output: its length in frames, whether it
// loops, the clip frames per output frame, the clip's channels, the gain
// (with the 16-bit scale in it) and the output's channels.
struct Stepping {
  std::size_t length;
  bool loop;
  double step;
  std::size_t channels;
  float scale;
  int outChannels;
};

// Adds `frames` output frames from clip position `pos` (moved on), where
// `at(f)` is frame f's first sample; false when a clip that does not loop ran out.
template <class At>
bool MixFrames(const Stepping& how, At at, double& pos, float* out, std::size_t frames) {
  const std::size_t length = how.length, cc = how.channels;
  for (std::size_t i = 0; i < frames; ++i) {
    std::size_t f = static_cast<std::size_t>(pos);
    if (f >= length) {
      if (!how.loop) return false;
      pos -= static_cast<double>(length) * std::floor(pos / static_cast<double>(length));
      f = std::min(static_cast<std::size_t>(pos), length - 1);
    }
    const auto* frame = at(f);
    const float a = static_cast<float>(frame[0]), b = static_cast<float>(frame[cc > 1 ? 1 : 0]);
    float* o = out + i * static_cast<std::size_t>(how.outChannels);
    if (how.outChannels == 2) {
      o[0] += a * how.scale;
      o[1] += b * how.scale;
    } else {
      o[0] += 0.5f * (a + b) * how.scale;
    }
    pos += how.step;
  }
  return true;
}

// Adds a clip's frames as MixFrames does, from wherever its samples are
// kept; false when a clip that does not loop ran out.
bool MixClip(const AudioClip& clip, const Stepping& how, double& pos, float* out, std::size_t frames) {
  const std::size_t cc = how.channels;
  if (clip.stream) {
    // A block of the stream at a time; at another rate the frames read are
    // not all next to each other, but they never go back but to loop.
    SampleStream& stream = *clip.stream;
    const std::int16_t* block = nullptr;
    std::size_t first = 0, held = 0;
    return MixFrames(
        how,
        [&](std::size_t f) {
          if (!block || f < first || f >= first + held) {
            block = stream.Read(f, how.length - f, held);
            first = f;
          }
          return block + (f - first) * cc;
        },
        pos, out, frames);
  }
  if (clip.pcm16.empty())
    return MixFrames(
        how, [src = clip.samples.data(), cc](std::size_t f) { return src + f * cc; }, pos, out, frames);
  return MixFrames(
      how, [src = clip.pcm16.data(), cc](std::size_t f) { return src + f * cc; }, pos, out, frames);
}

// The clip to mix from; false while a made clip is not ready yet (silence,
// the cursor held at its start).
bool ClipNow(AudioSource& s, const AudioClip*& clip) {
  clip = s.clip ? s.clip->Ready() : nullptr;
  if (!s.clip || clip) return true;
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  clip = &s.clip->Need();  // no worker: made here, between frames
  return true;
#else
  s.clip->Prepare();
  return false;
#endif
}

}  // namespace

void Mixer::MixSource(AudioSource& s, float* out, std::size_t frames) {
  const AudioClip* clip = nullptr;
  if (!ClipNow(s, clip)) return;
  const int clipChannels = clip ? clip->channels : 0;
  const std::size_t length =
      clip && clipChannels > 0 ? clip->SampleCount() / static_cast<std::size_t>(clipChannels) : 0;
  if (length == 0 || clip->sampleRate <= 0) {
    s.Finished();
    return;
  }
  // The death fade drives the volume slightly past 0..1; the ear gets it clamped.
  const float gain = std::clamp(s.volume, 0.0f, 1.0f) * std::clamp(masterVolume, 0.0f, 1.0f);
  if (s.cursor >= length) {
    if (!s.loop) {
      s.Finished();
      return;
    }
    s.cursor %= length;
  }
  // Clips made at another rate are stepped through at nearest-sample
  // resolution: good enough for music, and no state beyond the cursor.
  const double step = static_cast<double>(clip->sampleRate) / static_cast<double>(sampleRate_);
  double pos = static_cast<double>(s.cursor);
  // 16-bit clips carry their scale in the gain, so the loop is the same for both.
  const bool wide = clip->pcm16.empty() && !clip->stream;
  const float scale = wide ? gain : gain / 32767.0f;
  const Stepping how{length, s.loop, step, static_cast<std::size_t>(clipChannels), scale, channels_};
  if (!MixClip(*clip, how, pos, out, frames)) {
    s.Finished();
    return;
  }
  std::size_t next = static_cast<std::size_t>(pos);
  if (next >= length) {
    if (!s.loop) {
      s.Finished();
      return;
    }
    next %= length;
  }
  s.cursor = next;
}

}  // namespace platform::audio
