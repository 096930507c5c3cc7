#include "platform/Audio.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

namespace {

void GiveBackFreeMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace

namespace detail {

// The recipe of a made clip and what it made. `ready` is what the mixer
// reads without a lock; the worker publishes into it once the clip is whole.
struct ClipRecipe {
  std::string name;
  int sampleRate = 0;
  int channels = 0;
  std::function<std::shared_ptr<const AudioClip>()> recipe;
  std::mutex lock;
  std::shared_ptr<const AudioClip> made;  // guarded by lock
  std::atomic<const AudioClip*> ready{nullptr};
  std::thread worker;

  void Make() {
    // One recipe at a time in the whole process: each holds large buffers
    // while it works, and two at once would double the peak. Once done, the
    // freed buffers go back to the system (glibc keeps them otherwise, in
    // the worker's own arena).
    static std::mutex& one = *new std::mutex;  // outlives every handle torn down at exit
    std::unique_lock<std::mutex> turn(one);
    std::shared_ptr<const AudioClip> clip = recipe();
    GiveBackFreeMemory();
    turn.unlock();
    if (!clip || clip->IsMade() || clip->sampleRate != sampleRate || clip->channels != channels ||
        (clip->stream && clip->stream->Channels() != channels))
      throw std::logic_error("the recipe of " + name + " made another kind of clip");
    std::lock_guard<std::mutex> g(lock);
    made = std::move(clip);
    ready.store(made.get(), std::memory_order_release);
  }
  void Join() {
    if (worker.joinable()) worker.join();
  }
  ~ClipRecipe() { Join(); }
};

}  // namespace detail

const std::int16_t* SampleStream::Read(std::size_t first, std::size_t count, std::size_t& got) {
  const auto cc = static_cast<std::size_t>(std::max(channels_, 1));
  got = 0;
  if (first >= frames_ || count == 0) return nullptr;
  // The block made last holds frames [next_ - held_, next_), the one before
  // it the `before_` frames ahead of those: a step back into it (a reader
  // comparing a sample with an earlier one) is not a new start.
  const std::size_t start = next_ - held_;
  if (first < start && first >= start - before_) {
    got = std::min(count, before_ - (first - (start - before_)));
    return last_.data() + (first - (start - before_)) * cc;
  }
  if (first < start) {
    Restart();
    next_ = held_ = before_ = 0;
  }
  block_.resize(kBlock * cc);
  while (first >= next_) {  // on to the block that holds `first`
    std::swap(block_, last_);
    block_.resize(kBlock * cc);
    before_ = held_;
    held_ = std::min(kBlock, frames_ - next_);
    Render(block_.data(), held_);
    next_ += held_;
  }
  const std::size_t at = first - (next_ - held_);
  got = std::min(count, held_ - at);
  return block_.data() + at * cc;
}

std::int16_t AudioClip::StreamSample(std::size_t i) const {
  const auto cc = static_cast<std::size_t>(std::max(stream->Channels(), 1));
  std::size_t got = 0;
  const std::int16_t* frame = stream->Read(i / cc, 1, got);
  return frame ? frame[i % cc] : std::int16_t{0};
}

std::shared_ptr<const AudioClip> AudioClip::Made(std::string name, int sampleRate, int channels,
                                                 std::function<std::shared_ptr<const AudioClip>()> recipe) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = name;
  clip->sampleRate = sampleRate;
  clip->channels = channels;
  clip->recipe_ = std::make_shared<detail::ClipRecipe>();
  clip->recipe_->name = std::move(name);
  clip->recipe_->sampleRate = sampleRate;
  clip->recipe_->channels = channels;
  clip->recipe_->recipe = std::move(recipe);
  return clip;
}

AudioClip::~AudioClip() = default;

namespace {
std::atomic<bool> heard{true};
}

void AudioClip::SetHeard(bool on) { heard.store(on, std::memory_order_relaxed); }
bool AudioClip::Heard() { return heard.load(std::memory_order_relaxed); }

const AudioClip* AudioClip::Ready() const {
  if (!recipe_ || !Heard()) return this;
  return recipe_->ready.load(std::memory_order_acquire);
}

void AudioClip::Prepare() const {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  // No threads: the mixer makes it between frames, after the first one.
#else
  if (!recipe_ || !Heard() || Ready() || recipe_->worker.joinable()) return;
  detail::ClipRecipe* r = recipe_.get();
#if defined(__GLIBC__)
  // A new thread would get an allocation arena of its own, where the
  // buffers the game's thread has freed cannot be reused: the loop's buffers
  // would come on top of them. The few threads share the arenas there are.
  static const bool shared = (mallopt(M_ARENA_MAX, 1), true);
  (void)shared;
#endif
  // A recipe that fails on the worker leaves the clip unmade; Need makes it
  // again on the game's thread, where the failure is reported.
  r->worker = std::thread([r] {
    try {
      r->Make();
    } catch (...) {
    }
  });
#endif
}

const AudioClip& AudioClip::Need() const {
  if (!recipe_ || !Heard()) return *this;
  recipe_->Join();
  if (const AudioClip* c = Ready()) return *c;
  recipe_->Make();
  return *Ready();
}

void AudioClip::Release() const {
  if (!recipe_) return;
  recipe_->Join();
  std::lock_guard<std::mutex> g(recipe_->lock);
  recipe_->ready.store(nullptr, std::memory_order_release);
  recipe_->made.reset();
  GiveBackFreeMemory();
}

}  // namespace platform
