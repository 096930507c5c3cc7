// The sound cues in the mixer's output: which one plays when, how loud
// against the music, and that paused audio keeps them quiet.
#include "hud/Cues.h"
#include "platform/Audio.h"
#include "platform/audio/Mixer.h"
#include "scenes/Art.h"
#include "support/GameWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using testing_support::GameWorld;

struct CueRun {
  GameWorld world{0.02f, 1};
  platform::audio::Mixer mixer{44100, 2};
  std::vector<platform::AudioClipPtr> clips = scenes::MakeCueClips(44100);

  // A quarter second of the mixer's output, left channel.
  std::vector<float> Listen() {
    std::vector<float> out(std::size_t{2} * 11025);
    mixer.Mix(world.engine, out.data(), 11025);
    std::vector<float> left;
    for (std::size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
    return left;
  }
  // Until every cue has rung out.
  void Quiet() {
    for (int i = 0; i < 3; ++i) Listen();
  }
  // The cue whose clip the output starts with, -1 for silence, -2 for anything else.
  int Heard() {
    const std::vector<float> out = Listen();
    if (std::all_of(out.begin(), out.end(), [](float s) { return s == 0; })) return -1;
    for (std::size_t k = 0; k < clips.size(); ++k) {
      const auto& s = clips[k]->samples;
      bool same = true;
      for (std::size_t i = 0; i < std::min(s.size(), out.size()) && same; ++i) same = std::abs(s[i] - out[i]) < 1e-6f;
      if (same) return static_cast<int>(k);
    }
    return -2;
  }
};

TEST(Cues, EachGateAndEachFinishSoundsItsOwnCue) {
  CueRun r;
  ASSERT_EQ(r.clips.size(), static_cast<std::size_t>(game::Cues::Count));
  EXPECT_EQ(r.Heard(), -1) << "the game scene makes no other sound";
  for (std::uint8_t c = 0; c < 3; ++c) {
    r.world.controller().playerColors = {0, 0, 0};
    r.world.player().SetColor(r.world.controller().playerColors, c);
    EXPECT_EQ(r.Heard(), c) << "a gate of primary " << int(c);
    r.Quiet();
  }
  // Medium: primaries 0 and 1 mix to code 4; a finish ring asking for that
  // is met, one asking for white is missed.
  game::Controller& c = r.world.controller();
  c.playerColors = {0, 0, 0};
  r.world.player().SetColor(c.playerColors, 0);
  r.world.player().SetColor(c.playerColors, 1);
  r.Quiet();
  c.ScoreColor(c.stock.Get()->colorMaterials[4]->color);
  EXPECT_EQ(r.Heard(), game::Cues::Boost);
  r.Quiet();
  c.ScoreColor(platform::kWhite);
  EXPECT_EQ(r.Heard(), game::Cues::Bad);
}

TEST(Cues, PausedAudioKeepsThemQuietAndDropsTheOnesAskedMeanwhile) {
  CueRun r;
  r.world.engine.SetAudioPaused(true);
  r.world.player().SetColor(r.world.controller().playerColors, 2);
  EXPECT_EQ(r.Heard(), -1);
  r.world.engine.SetAudioPaused(false);
  EXPECT_EQ(r.Heard(), -1) << "a cue from while the music was off never sounds late";
  r.world.player().SetColor(r.world.controller().playerColors, 2);
  EXPECT_EQ(r.Heard(), 2);
}

TEST(Cues, AreShortAndSitUnderTheMusic) {
  auto peak = [](const platform::AudioClip& c) {
    float p = 0;
    for (std::size_t i = 0; i < c.SampleCount(); ++i) p = std::max(p, std::abs(c.Sample(i)));
    return p;
  };
  const float music = peak(*scenes::MakeGameMusic());
  for (const auto& clip : scenes::MakeCueClips()) {
    EXPECT_LT(clip->Seconds(), 0.6) << clip->name;
    EXPECT_GT(peak(*clip), 0.1f) << clip->name << " is heard";
    EXPECT_LE(peak(*clip), music * 0.55f) << clip->name;
  }
}

}  // namespace
