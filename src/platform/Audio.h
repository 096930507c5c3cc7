#pragma once
#include "platform/Object.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

// PCM sound made or loaded by the program: interleaved float samples in -1..1.
struct AudioClip {
  std::string name;
  int sampleRate = 44100;
  int channels = 2;
  std::vector<float> samples;
  double Seconds() const {
    return sampleRate > 0 && channels > 0 ? static_cast<double>(samples.size()) / channels / sampleRate : 0;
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
