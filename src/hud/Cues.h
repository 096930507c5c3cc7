#pragma once
#include "platform/Audio.h"
#include "platform/Object.h"

#include <cstdint>
#include <vector>

namespace game {

// Short sounds that tell what happened without looking at a colour: one per
// primary when a gate dyes the ball, one when a finish ring is met ("Boost")
// and one when it is missed ("Bad"). Quieter than the music, under which they
// play; silent like all sound while audio is paused (music off). One per load
// of the game scene, reached through Controller::cues.
class Cues : public platform::SceneComponent<Cues> {
 public:
  enum Cue : std::uint8_t { Primary0, Primary1, Primary2, Boost, Bad, Count };

  // Set in the scene: one source per cue, in the order above, each with its
  // clip, so that a cue restarts itself and different cues overlap.
  std::vector<platform::Ref<platform::AudioSource>> sources;

  void Dyed(std::uint8_t color);
  void Met();
  void Missed();
  void Play(Cue cue);
};

}  // namespace game
