#include "platform/Audio.h"
#include "platform/audio/Mixer.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <thread>

using namespace platform;
using testing_support::TestWorld;

namespace {

// A mono clip whose sample k is (k + 1) / 100, so the output tells which frame played.
AudioClipPtr Ramp(int frames, int rate = 100, int channels = 1) {
  auto c = std::make_shared<AudioClip>();
  c->sampleRate = rate;
  c->channels = channels;
  for (int i = 0; i < frames; ++i)
    for (int ch = 0; ch < channels; ++ch)
      c->samples.push_back(static_cast<float>(i + 1) / 100.0f * (ch ? -1.0f : 1.0f));
  return c;
}

struct Mixing {
  TestWorld world;
  audio::Mixer mixer{100, 2};
  AudioSource& Source(AudioClipPtr clip, float volume = 1, bool loop = false) {
    auto& s = world.engine.CreateObject("music").AddComponent<AudioSource>();
    s.clip = std::move(clip);
    s.volume = volume;
    s.loop = loop;
    s.Play();
    return s;
  }
  std::vector<float> Mix(std::size_t frames) {
    std::vector<float> out(frames * 2, 99.0f);
    mixer.Mix(world.engine, out.data(), frames);
    return out;
  }
};

}  // namespace

TEST(MixerTest, PlaysTheClipAtItsVolumeOnBothChannelsAndAdvancesTheCursor) {
  Mixing m;
  auto& s = m.Source(Ramp(10), 0.5f);
  const auto out = m.Mix(4);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(out[2 * i], 0.5f * static_cast<float>(i + 1) / 100.0f);
    EXPECT_FLOAT_EQ(out[2 * i + 1], out[2 * i]) << "mono goes to both sides";
  }
  EXPECT_EQ(s.cursor, 4u);
  EXPECT_EQ(m.mixer.LastSourceCount(), 1u);
}

TEST(MixerTest, AClipThatDoesNotLoopEndsInSilenceAndReportsItself) {
  Mixing m;
  auto& s = m.Source(Ramp(3));
  const auto out = m.Mix(5);
  EXPECT_FLOAT_EQ(out[4], 0.03f);
  EXPECT_FLOAT_EQ(out[6], 0.0f);
  EXPECT_FLOAT_EQ(out[8], 0.0f);
  EXPECT_FALSE(s.Playing());
}

TEST(MixerTest, ALoopWrapsToItsStartWithoutAGap) {
  Mixing m;
  auto& s = m.Source(Ramp(3), 1, true);
  const auto out = m.Mix(7);
  const float want[] = {0.01f, 0.02f, 0.03f, 0.01f, 0.02f, 0.03f, 0.01f};
  for (std::size_t i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(out[2 * i], want[i]) << i;
  EXPECT_EQ(s.cursor, 1u);
  EXPECT_TRUE(s.Playing());
}

TEST(MixerTest, GlobalPauseSilencesEverythingAndKeepsThePlace) {
  Mixing m;
  auto& s = m.Source(Ramp(10), 1, true);
  m.Mix(2);
  m.world.engine.SetAudioPaused(true);
  const auto quiet = m.Mix(3);
  for (float v : quiet) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(s.cursor, 2u);
  m.world.engine.SetAudioPaused(false);
  EXPECT_FLOAT_EQ(m.Mix(1)[0], 0.03f) << "resumes where it stopped";
}

TEST(MixerTest, OnlyActivePlayingSourcesAreHeardAndTheSumIsClipped) {
  Mixing m;
  m.Source(Ramp(10), 1);
  auto& stopped = m.Source(Ramp(10), 1);
  stopped.Stop();
  auto& hidden = m.Source(Ramp(10), 1);
  hidden.gameObject().SetActive(false);
  auto& disabled = m.Source(Ramp(10), 1);
  disabled.enabled = false;
  EXPECT_FLOAT_EQ(m.Mix(1)[0], 0.01f);
  EXPECT_EQ(hidden.cursor, 0u);

  auto loud = std::make_shared<AudioClip>();
  loud->sampleRate = 100;
  loud->channels = 2;
  loud->samples = {0.9f, -0.9f};
  Mixing n;
  n.Source(loud, 1, true);
  n.Source(loud, 1, true);
  const auto out = n.Mix(1);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], -1.0f);
}

TEST(MixerTest, VolumesOutsideTheRangeAreClampedAndStereoKeepsItsSides) {
  Mixing m;
  auto& s = m.Source(Ramp(4, 100, 2), 1.2f);
  auto out = m.Mix(1);
  EXPECT_FLOAT_EQ(out[0], 0.01f);
  EXPECT_FLOAT_EQ(out[1], -0.01f);
  s.volume = -0.05f;  // the death fade ends just below zero
  out = m.Mix(1);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(s.cursor, 2u) << "a silent source still moves on";
}

TEST(MixerTest, AClipAtAnotherRateIsSteppedToTheDeviceRate) {
  Mixing m;
  auto& s = m.Source(Ramp(20, 200), 1);  // twice the mixer's rate: every other frame
  const auto out = m.Mix(3);
  EXPECT_FLOAT_EQ(out[0], 0.01f);
  EXPECT_FLOAT_EQ(out[2], 0.03f);
  EXPECT_FLOAT_EQ(out[4], 0.05f);
  EXPECT_EQ(s.cursor, 6u);
}

TEST(MixerTest, AnEmptyClipStopsInsteadOfSpinning) {
  Mixing m;
  auto& s = m.Source(std::make_shared<AudioClip>(), 1, true);
  m.Mix(4);
  EXPECT_FALSE(s.Playing());
}

namespace {

// Stereo frames made as they are read: frame k is (k * 7 % 20000 - 10000,
// its negation). It counts the frames it makes.
class Sawtooth : public SampleStream {
 public:
  explicit Sawtooth(std::size_t frames) : SampleStream(frames, 2) {}
  std::size_t made = 0;

 protected:
  void Restart() override { next_ = 0; }
  void Render(std::int16_t* out, std::size_t count) override {
    for (std::size_t i = 0; i < count; ++i, ++next_) {
      const auto v = static_cast<std::int16_t>(static_cast<int>(next_ * 7 % 20000) - 10000);
      *out++ = v;
      *out++ = static_cast<std::int16_t>(-v);
    }
    made += count;
  }

 private:
  std::size_t next_ = 0;
};

}  // namespace

// A streamed clip sounds as the same samples held in memory would, across
// its blocks, its end and at another rate; playing on never makes a frame twice.
TEST(MixerTest, AStreamedClipPlaysWhatTheSameSamplesHeldWould) {
  const std::size_t frames = 5000;  // a few of the stream's blocks
  for (const int rate : {100, 150, 70}) {
    for (const bool loop : {true, false}) {
      auto stream = std::make_shared<Sawtooth>(frames);
      auto streamed = std::make_shared<AudioClip>();
      streamed->sampleRate = rate;
      streamed->stream = stream;
      auto held = std::make_shared<AudioClip>();
      held->sampleRate = rate;
      for (std::size_t k = 0; k < frames; ++k) {
        const auto v = static_cast<std::int16_t>(static_cast<int>(k * 7 % 20000) - 10000);
        held->pcm16.insert(held->pcm16.end(), {v, static_cast<std::int16_t>(-v)});
      }
      Mixing a, b;
      AudioSource& sa = a.Source(streamed, 0.8f, loop);
      AudioSource& sb = b.Source(held, 0.8f, loop);
      for (int block = 0; block < 4; ++block) {
        ASSERT_EQ(a.Mix(3000), b.Mix(3000)) << "rate " << rate << (loop ? ", looping" : "") << ", block " << block;
        EXPECT_EQ(sa.cursor, sb.cursor);
        EXPECT_EQ(sa.Playing(), sb.Playing());
      }
      // 12000 frames heard; the stream makes a block ahead, at most 2048 frames.
      if (rate == 100 && loop) {
        EXPECT_LT(stream->made, 12000u + 2048) << "a frame made twice in one hearing";
      }
    }
  }
}

// A clip made from a recipe: nothing is made until it is heard; a source
// that starts with the scene waits in silence at the clip's start instead of
// holding the frame; Play makes it at once; Release gives the samples back
// and the next use makes them again.
TEST(MixerTest, AMadeClipIsMadeWhenHeardAndCanBeGivenBack) {
  std::atomic<int> made{0};
  std::atomic<bool> open{false};
  const AudioClipPtr clip = AudioClip::Made("ramp", 100, 1, [&] {
    while (!open.load()) std::this_thread::yield();
    ++made;
    return Ramp(10);
  });
  Mixing m;
  EXPECT_EQ(made.load(), 0);
  auto& s = m.world.engine.CreateObject("music").AddComponent<AudioSource>();
  s.clip = clip;
  s.playOnStart = true;
  m.world.engine.Frame();  // the start runs: the recipe is begun, and blocked
  EXPECT_TRUE(s.Playing());
  for (float v : m.Mix(4)) EXPECT_EQ(v, 0.0f) << "silent while it is made";
  EXPECT_EQ(s.cursor, 0u);
  open = true;
  EXPECT_EQ(clip->Need().SampleCount(), 10u);
  auto out = m.Mix(2);
  EXPECT_FLOAT_EQ(out[0], 0.01f) << "heard from its first frame";
  EXPECT_EQ(made.load(), 1);

  clip->Release();
  EXPECT_EQ(clip->Ready(), nullptr);
  s.Play();  // in this frame, made again on the spot
  EXPECT_NE(clip->Ready(), nullptr);
  EXPECT_EQ(made.load(), 2);
  out = m.Mix(1);
  EXPECT_FLOAT_EQ(out[0], 0.01f);
}

TEST(MixerTest, WhereNothingCanHearAMadeClipItIsNeverMadeAndPlaysAsSilence) {
  int made = 0;
  const AudioClipPtr clip = AudioClip::Made("ramp", 100, 1, [&] {
    ++made;
    return Ramp(10);
  });
  AudioClip::SetHeard(false);
  Mixing m;
  auto& s = m.world.engine.CreateObject("music").AddComponent<AudioSource>();
  s.clip = clip;
  s.loop = true;
  clip->Prepare();
  s.Play();
  for (float v : m.Mix(4)) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(made, 0);
  AudioClip::SetHeard(true);
  s.Play();
  EXPECT_EQ(made, 1) << "heard again: made when played";
  EXPECT_FLOAT_EQ(m.Mix(2)[0], 0.01f);
}

TEST(MixerTest, AMadeClipWhoseRecipeBreaksItsPromiseIsRefused) {
  const AudioClipPtr clip = AudioClip::Made("stereo", 100, 2, [] { return Ramp(4, 100, 1); });
  EXPECT_THROW(clip->Need(), std::logic_error);
  EXPECT_EQ(clip->Ready(), nullptr);
}
