#pragma once
#include "platform/Object.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// PCM sound made or loaded by the program: interleaved samples in -1..1, held
// either as floats or, for long clips such as the music loops, as 16-bit
// integers (half the memory, and still far below what a speaker shows). A clip
// uses one of the two; `pcm16` wins when both are filled.
struct AudioClip {
  std::string name;
  int sampleRate = 44100;
  int channels = 2;
  std::vector<float> samples;
  std::vector<std::int16_t> pcm16;

  std::size_t SampleCount() const { return pcm16.empty() ? samples.size() : pcm16.size(); }
  float Sample(std::size_t i) const {
    return pcm16.empty() ? samples[i] : static_cast<float>(pcm16[i]) * (1.0f / 32767.0f);
  }
  double Seconds() const {
    return sampleRate > 0 && channels > 0 ? static_cast<double>(SampleCount()) / channels / sampleRate : 0;
  }
};
using AudioClipPtr = std::shared_ptr<const AudioClip>;

// Plays one clip at a time. The mixer (backend side) reads `Playing()`,
// `volume` and advances `cursor`.
class AudioSource : public ComponentOf<AudioSource> {
 public:
  AudioClipPtr clip;
  float volume = 1;
  bool loop = false;
  bool playOnStart = false;

  void Play() {
    playing_ = clip != nullptr;
    cursor = 0;
  }
  void Stop() {
    playing_ = false;
    cursor = 0;
  }
  bool Playing() const { return playing_; }
  void Start() override {
    if (playOnStart) Play();
  }
  // Called by the mixer when a clip that does not loop has run out.
  void Finished() { playing_ = false; }

  std::size_t cursor = 0;  // next frame of the clip to play

 private:
  bool playing_ = false;
};

}  // namespace platform
