#pragma once
#include "platform/Object.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct AudioClip;
namespace detail {
struct ClipRecipe;
}

// PCM sound made or loaded by the program: interleaved samples in -1..1, held
// either as floats or, for long clips such as the music loops, as 16-bit
// integers (half the memory, and still far below what a speaker shows). A clip
// uses one of the two; `pcm16` wins when both are filled.
//
// A clip can instead be made from a recipe when it is first heard (Made):
// its own sample vectors stay empty, and its samples are those of the clip
// the recipe returns. Prepare starts the recipe on a worker thread where the
// build has threads; Need waits for it or runs it at once; Release gives the
// made samples back, to be made again when next needed. All three belong to
// the game's thread.
struct AudioClip {
  std::string name;
  int sampleRate = 44100;
  int channels = 2;
  std::vector<float> samples;
  std::vector<std::int16_t> pcm16;

  // A clip of `name` made by `recipe` when it is needed; rate and channels
  // are the recipe's promise, checked when it is made.
  static std::shared_ptr<const AudioClip> Made(std::string name, int sampleRate, int channels,
                                               std::function<std::shared_ptr<const AudioClip>()> recipe);
  ~AudioClip();

  bool IsMade() const { return recipe_ != nullptr; }
  // Whether anything can hear a made clip: a program with no sound device
  // says no, and made clips are then never made (they play as silence, with
  // no samples). On by default.
  static void SetHeard(bool heard);
  static bool Heard();
  // The clip whose samples play: this one, or the made one; null while a
  // made clip is not ready yet (never waits).
  const AudioClip* Ready() const;
  void Prepare() const;
  const AudioClip& Need() const;
  void Release() const;

  // These read a made clip's samples, making it first if need be.
  std::size_t SampleCount() const {
    const AudioClip& c = recipe_ ? Need() : *this;
    return c.pcm16.empty() ? c.samples.size() : c.pcm16.size();
  }
  float Sample(std::size_t i) const {
    const AudioClip& c = recipe_ ? Need() : *this;
    return c.pcm16.empty() ? c.samples[i] : static_cast<float>(c.pcm16[i]) * (1.0f / 32767.0f);
  }
  double Seconds() const {
    return sampleRate > 0 && channels > 0 ? static_cast<double>(SampleCount()) / channels / sampleRate : 0;
  }

 private:
  std::shared_ptr<detail::ClipRecipe> recipe_;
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

  // Plays from the start in this frame: a clip made from a recipe is made
  // now if it is not ready.
  void Play() {
    if (clip && clip->IsMade()) clip->Need();
    playing_ = clip != nullptr;
    cursor = 0;
  }
  void Stop() {
    playing_ = false;
    cursor = 0;
  }
  bool Playing() const { return playing_; }
  // Playing from the scene's start never holds the first frame: a clip not
  // made yet is heard from its start once ready (the mixer begins it after
  // the frame is drawn, as the owner of the clip may).
  void Start() override {
    if (!playOnStart) return;
    playing_ = clip != nullptr;
    cursor = 0;
  }
  // Called by the mixer when a clip that does not loop has run out.
  void Finished() { playing_ = false; }

  std::size_t cursor = 0;  // next frame of the clip to play

 private:
  bool playing_ = false;
};

}  // namespace platform
