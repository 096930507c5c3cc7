#include "hud/Music.h"

#include <stdexcept>

namespace game {

namespace {
platform::AudioSource& Source(const platform::Ref<platform::AudioSource>& s) {
  platform::AudioSource* p = s.Get();
  if (!p) throw std::logic_error("the music object has no audio source");
  return *p;
}
}  // namespace

void Music::Update() {
  if (framesSeen >= 2) return;
  if (++framesSeen < 2) return;
  for (const auto& clip : audioClips)
    if (clip) clip->Prepare();
}

void Music::MusicChange(std::int32_t id) {
  platform::AudioSource& source = Source(audioSource);
  source.volume = 1;
  if (id < 0 || static_cast<std::size_t>(id) >= audioClips.size())
    throw std::out_of_range("there is no music clip " + std::to_string(id));
  source.clip = audioClips[static_cast<std::size_t>(id)];
  source.Play();
  // A run has no use for the menu's loop until it ends (Stop).
  if (id == 1 && audioClips[0] && audioClips[0] != source.clip) audioClips[0]->Release();
}

void Music::Volume(float t) { Source(audioSource).volume = t; }

void Music::Stop() {
  Source(audioSource).Stop();
  // After a death either loop may come next (Continue or Quit).
  for (const auto& clip : audioClips)
    if (clip) clip->Prepare();
}

}  // namespace game
