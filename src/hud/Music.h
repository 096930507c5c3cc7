#pragma once
#include "platform/Audio.h"
#include "platform/Object.h"

#include <cstdint>
#include <vector>

namespace game {

// The one music player, kept across scene loads; reached through Controller::music.
class Music : public platform::ComponentOf<Music> {
 public:
  std::vector<platform::AudioClipPtr> audioClips;  // 0 menu music, 1 game music
  platform::Ref<platform::AudioSource> audioSource;

  // The loops are made off the game's thread from the object's second
  // frame (after the first is drawn, when the driver's own first-draw
  // buffers are done with), so the first MusicChange finds them ready;
  // while clip 1 (the run's) plays, clip 0's samples are given back, and
  // made again once the music stops.
  void Update() override;
  void MusicChange(std::int32_t id);
  void Volume(float t);
  void Stop();
  int framesSeen = 0;
  void RemapReferences(const platform::CloneMap& map) override { audioSource.Remap(map); }
};

}  // namespace game
