#pragma once
#include <cstddef>
#include <vector>

namespace platform {
class Engine;
class AudioSource;
}  // namespace platform

namespace platform::audio {

// Turns the scene's playing audio sources into interleaved float PCM for a
// sound device. It runs on the game's thread, between frames, so sources are
// read and their cursors advanced with no locking; the device only ever sees
// finished sample blocks. Knows no device: the caller hands the block on.
class Mixer {
 public:
  explicit Mixer(int sampleRate = 44100, int channels = 2);

  int SampleRate() const { return sampleRate_; }
  int Channels() const { return channels_; }

  // Applied on top of every source's own volume.
  float masterVolume = 1;

  // Fills `out` with `frames` frames (frames x Channels() floats) of every
  // active, enabled, playing source of the engine's scene, and advances their
  // cursors. While the engine's audio is paused it writes silence and leaves
  // every cursor where it is, so playback resumes where it stopped.
  void Mix(Engine& engine, float* out, std::size_t frames);

  // How many sources the last Mix played.
  std::size_t LastSourceCount() const { return lastSources_; }

 private:
  void MixSource(AudioSource& source, float* out, std::size_t frames);

  int sampleRate_;
  int channels_;
  std::size_t lastSources_ = 0;
  std::vector<AudioSource*> sources_;
};

}  // namespace platform::audio
