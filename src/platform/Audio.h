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

// The 16-bit frames of a clip made as they are played, a block at a time,
// for a clip too long to hold whole (the music loops: megabytes each, made
// from a score of a few hundred notes). Read hands out the frames from any
// frame on; reading on from where the last read ended costs only the frames
// made, reading anywhere else starts again from the first frame. One reader
// at a time: the game's thread.
class SampleStream {
 public:
  SampleStream(std::size_t frames, int channels) : frames_(frames), channels_(channels) {}
  virtual ~SampleStream() = default;
  SampleStream(const SampleStream&) = delete;
  SampleStream& operator=(const SampleStream&) = delete;

  std::size_t Frames() const { return frames_; }
  int Channels() const { return channels_; }
  // Frames from `first` (below Frames()), interleaved; `got` of them, at
  // least one and at most `count`, none past the end. Valid until the next Read.
  const std::int16_t* Read(std::size_t first, std::size_t count, std::size_t& got);

 protected:
  // Back to the first frame.
  virtual void Restart() = 0;
  // The next `count` frames, in order; never past the end.
  virtual void Render(std::int16_t* out, std::size_t count) = 0;

 private:
  static constexpr std::size_t kBlock = 2048;
  std::size_t frames_;
  int channels_;
  std::size_t next_ = 0;    // the frame Render makes next
  std::size_t held_ = 0;    // frames of the last block, which ends at next_
  std::size_t before_ = 0;  // frames of the block before it
  std::vector<std::int16_t> block_, last_;
};

// PCM sound made or loaded by the program: interleaved samples in -1..1, held
// either as floats or as 16-bit integers (half the memory, and still far
// below what a speaker shows), or made as they play by a SampleStream (the
// music loops). A clip uses one of the three; `stream` wins, then `pcm16`.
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
  // Instead of either, samples made as they play (the stream's channels are
  // the clip's).
  std::shared_ptr<SampleStream> stream;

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
    if (c.stream) return c.stream->Frames() * static_cast<std::size_t>(c.stream->Channels());
    return c.pcm16.empty() ? c.samples.size() : c.pcm16.size();
  }
  float Sample(std::size_t i) const {
    const AudioClip& c = recipe_ ? Need() : *this;
    if (c.stream) return static_cast<float>(c.StreamSample(i)) * (1.0f / 32767.0f);
    return c.pcm16.empty() ? c.samples[i] : static_cast<float>(c.pcm16[i]) * (1.0f / 32767.0f);
  }
  // Sample i of a streamed clip as it is stored.
  std::int16_t StreamSample(std::size_t i) const;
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
