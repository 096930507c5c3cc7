#include "platform/RunRecorder.h"

#include "platform/Engine.h"
#include "platform/Random.h"

namespace platform {

const RunRecord& RunRecorder::Begin(Engine& engine, RunRecord header) {
  if (mode_ == Mode::Replay) {
    engine.GetRandom().SetState(replay_.randomState);
    record_ = replay_;
    record_.frames.clear();
    record_.score = 0;
    record_.deathFrame = -1;
    next_ = 0;
    running_ = true;
    return record_;
  }
  record_ = std::move(header);
  record_.randomState = engine.GetRandom().State();
  record_.score = 0;
  record_.deathFrame = -1;
  record_.frames.clear();
  // A three-minute run at 60 frames a second, so a usual run never grows the buffer.
  record_.frames.reserve(11000);
  running_ = true;
  return record_;
}

void RunRecorder::End(std::int32_t score) {
  if (!running_) return;
  running_ = false;
  record_.score = score;
  // Death comes in a frame tick, after Tick appended (or played) that frame.
  record_.deathFrame = static_cast<std::int64_t>(mode_ == Mode::Replay ? next_ : record_.frames.size()) - 1;
  if (mode_ == Mode::Record && onRunEnded) onRunEnded(record_);
}

void RunRecorder::Tick(Input& input, Time& time) {
  if (!running_) return;
  if (mode_ == Mode::Replay) {
    if (next_ >= replay_.frames.size()) {
      // Past its end the run sees no input: the player has let go.
      input.touchCount = 0;
      for (bool Input::*button : kHeldButtons) input.*button = false;
      ++next_;
      return;
    }
    const RecordedFrame& f = replay_.frames[next_++];
    for (std::size_t i = 0; i < std::size(kHeldButtons); ++i) input.*kHeldButtons[i] = f.*kRecordedButtons[i];
    input.gamepads = f.gamepad ? 1 : 0;
    input.touchCount = f.touch ? 1 : 0;
    if (f.touch) input.touches[0] = {0, f.position, f.phase};
    return;
  }
  RecordedFrame f;
  f.deltaTime = time.deltaTime;
  for (std::size_t i = 0; i < std::size(kHeldButtons); ++i) f.*kRecordedButtons[i] = input.*kHeldButtons[i];
  f.gamepad = input.gamepads > 0;
  f.touch = input.touchCount > 0;
  if (f.touch) {
    f.phase = input.touches[0].phase;
    f.position = input.touches[0].position;
  }
  record_.frames.push_back(f);
}

void RunRecorder::StartReplay(RunRecord record) {
  mode_ = Mode::Replay;
  replay_ = std::move(record);
  next_ = 0;
  running_ = false;
}

float RunRecorder::NextDeltaTime() const {
  // Before the run starts (the frame that loads the scene takes the first
  // delta) and after its end, the first frame's delta stands in.
  if (replay_.frames.empty()) return 0.02f;
  if (next_ < replay_.frames.size()) return replay_.frames[next_].deltaTime;
  return replay_.frames.back().deltaTime;
}

}  // namespace platform
