#include "hud/Cues.h"

#include "platform/Engine.h"

namespace game {

void Cues::Dyed(std::uint8_t color) {
  if (color < 3) Play(static_cast<Cue>(color));
}

void Cues::Met() { Play(Boost); }

void Cues::Missed() { Play(Bad); }

void Cues::Play(Cue cue) {
  // A cue asked for while sound is off would otherwise wait in the source and
  // sound, stale, when the music is turned back on.
  if (gameObject().engine().AudioPaused() || cue >= sources.size()) return;
  if (platform::AudioSource* s = sources[cue].Get()) s->Play();
}

}  // namespace game
