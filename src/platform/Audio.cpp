#include "platform/Audio.h"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace platform {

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
    std::shared_ptr<const AudioClip> clip = recipe();
    if (!clip || clip->IsMade() || clip->sampleRate != sampleRate || clip->channels != channels)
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

const AudioClip* AudioClip::Ready() const {
  if (!recipe_) return this;
  return recipe_->ready.load(std::memory_order_acquire);
}

void AudioClip::Prepare() const {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  // No threads: the mixer makes it between frames, after the first one.
#else
  if (!recipe_ || Ready() || recipe_->worker.joinable()) return;
  detail::ClipRecipe* r = recipe_.get();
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
  if (!recipe_) return *this;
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
}

}  // namespace platform
