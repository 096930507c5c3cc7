#pragma once
#include "platform/RunRecord.h"

#include <functional>

namespace platform {

class Engine;
struct Input;
struct Time;

// Keeps the record of the run in progress, or plays one back. The engine
// calls Tick once per frame tick, after the interface has taken its fingers
// and before the frame ticks run: recording, it appends what the ticks are
// about to read; replaying, it puts the recorded frame in their place. A frame
// the engine holds without ticking never reaches it.
class RunRecorder {
 public:
  enum class Mode { Record, Replay };

  // Called by the game when a run starts (header filled but for the random
  // state, which is read here) and when it ends in a death. Replaying, Begin
  // puts the recorded random state back instead, so the run draws what the
  // recorded one drew, and returns the recorded header for the game to take
  // its carried state from.
  const RunRecord& Begin(Engine& engine, RunRecord header);
  void End(std::int32_t score);
  // The scene was left before the run ended: its record is dropped.
  void Abandon() { running_ = false; }

  void Tick(Input& input, Time& time);

  // Replays `record` from the next run on; its deltas are handed out by
  // NextDeltaTime, which a replaying backend returns from BeginFrame.
  void StartReplay(RunRecord record);
  Mode GetMode() const { return mode_; }
  float NextDeltaTime() const;
  bool ReplayExhausted() const { return running_ && next_ >= replay_.frames.size(); }

  bool Running() const { return running_; }
  // The run so far, or the last one ended.
  const RunRecord& Current() const { return record_; }
  // Replaying: the score and death frame the replay reached (deathFrame -1 until then).
  const RunRecord& Reached() const { return record_; }

  // Called with each record that ends in a death.
  std::function<void(const RunRecord&)> onRunEnded;

 private:
  Mode mode_ = Mode::Record;
  bool running_ = false;
  RunRecord record_;
  RunRecord replay_;
  std::size_t next_ = 0;
};

}  // namespace platform
