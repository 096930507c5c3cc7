#pragma once
#include "platform/Coroutine.h"

#include <exception>
#include <string>
#include <utility>

namespace platform {

class Engine;
class Component;

// What a suspended task waits for.
enum class TaskWait { None, NextFrame, EndOfFrame, Seconds };

// A resumable task: an operation written as a coroutine that returns Task.
// Nothing runs until it is started on an owner (Engine::StartTask), which runs
// its first step at once, inside the starting call. State a task needs must be
// a parameter of the coroutine: it lives in the coroutine frame.
class Task {
 public:
  struct promise_type {
    Engine* engine = nullptr;
    TaskWait wait = TaskWait::None;
    long long resumeFrame = 0;  // for NextFrame and EndOfFrame: the frame whose phase resumes it
    double until = 0;           // for Seconds: the scaled game time at which it resumes
    std::exception_ptr error;

    Task get_return_object() { return Task(coro::coroutine_handle<promise_type>::from_promise(*this)); }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = coro::coroutine_handle<promise_type>;

  Task() = default;
  Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      Reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { Reset(); }

  bool Valid() const { return static_cast<bool>(handle_); }
  // Hands the coroutine over to the scheduler.
  Handle Release() { return std::exchange(handle_, {}); }

 private:
  explicit Task(Handle h) : handle_(h) {}
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

namespace detail {
void SuspendOn(Task::promise_type& p, TaskWait wait, double seconds);
}

// co_await NextFrame{}: resumes after the frame ticks of the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const { detail::SuspendOn(h.promise(), TaskWait::NextFrame, 0); }
  void await_resume() const noexcept {}
};

// co_await EndOfFrame{}: resumes after this frame is drawn (or the next frame's,
// when already waiting at the end of a frame).
struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const { detail::SuspendOn(h.promise(), TaskWait::EndOfFrame, 0); }
  void await_resume() const noexcept {}
};

// co_await WaitSeconds{s}: resumes in the first later frame at which s seconds of
// scaled game time have passed. With time scale 0 it never resumes.
struct WaitSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const { detail::SuspendOn(h.promise(), TaskWait::Seconds, seconds); }
  void await_resume() const noexcept {}
};

}  // namespace platform
