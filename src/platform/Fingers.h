#pragma once
#include "platform/Input.h"
#include "platform/Math.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

// The fingers (and the mouse acting as one) a backend has seen since the last
// frame, kept by the device's own id. A finger reports Began in the frame it
// lands and Ended in the frame it lifts; one that lands and lifts between two
// frames still begins in the next frame and ends in the one after, so a quick
// tap is never lost. Positions are kept in whatever unit the backend gives
// them and turned into the frame's pixels when a frame reads them.
class Fingers {
 public:
  // A finger lands. A device id that is down already is not counted twice; one
  // whose earlier finger lifted but has not reported its end yet is a new finger.
  void Down(std::int64_t id, Vec2 position);
  // A finger down now moves, or lifts where it is; ids not down are ignored.
  void Move(std::int64_t id, Vec2 position);
  void Up(std::int64_t id, Vec2 position);
  void Up(std::int64_t id);
  void UpAll();  // the window or page went out of sight with fingers down

  bool Held(std::int64_t id) const;
  // The first finger down (or the id that would be): the one that also acts as the pointer.
  bool First(std::int64_t id) const { return fingers_.empty() || fingers_.front().id == id; }

  // Writes the frame's touches and moves each finger on to its next state.
  void Fill(Input& input, const std::function<Vec2(Vec2)>& toPixels);

 private:
  struct Finger {
    enum State { New, NewLifted, Down, Lifted };
    std::int64_t id;
    int number;  // the engine's finger id: unique while the backend lives, so a claim on it never passes to another
                 // finger
    Vec2 position;
    State state;
    bool moved;
    bool Live() const { return state == New || state == Down; }
    void Lift() { state = state == New ? NewLifted : Lifted; }
  };
  Finger* Find(std::int64_t id);
  const Finger* Find(std::int64_t id) const;

  std::vector<Finger> fingers_;
  int nextNumber_ = 0;
};

}  // namespace platform
