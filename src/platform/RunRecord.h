#pragma once
#include "platform/Input.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What one frame tick of a run read from the platform: the delta time the
// tick used and the input as the controls saw it (after the interface took
// its fingers). The controls look at the first finger only.
struct RecordedFrame {
  float deltaTime = 0;
  bool keyLeft = false, keyRight = false, keySpace = false;
  bool padLeft = false, padRight = false, padFlip = false;
  bool gamepad = false;  // at least one plugged in
  bool touch = false;    // a finger is down; the fields below are its own
  TouchPhase phase = TouchPhase::Began;
  Vec2 position{0, 0};  // screen pixels, read against the viewport of the header

  bool operator==(const RecordedFrame&) const = default;
};

// The frame's fields of kHeldButtons, in its order (the record's key bits
// count in it).
inline constexpr bool RecordedFrame::*kRecordedButtons[] = {&RecordedFrame::keyLeft,  &RecordedFrame::keyRight,
                                                            &RecordedFrame::keySpace, &RecordedFrame::padLeft,
                                                            &RecordedFrame::padRight, &RecordedFrame::padFlip};
static_assert(std::size(kRecordedButtons) == std::size(kHeldButtons));

// One run from the game scene's start to the death: everything the run's
// outcome depends on, so that playing the frames again reaches the same
// score in the same frame. The claim (score, deathFrame) travels with it and
// is what a replay is checked against.
struct RunRecord {
  std::string gameVersion;
  std::string catalogueDigest;
  // What the run takes over from the run before it in the same process (the
  // game names the last target colour here): a replay must start from it too.
  std::string carried;
  std::array<std::uint64_t, 4> randomState{};  // the random source as the run started
  int difficulty = 0;
  int control = 0;
  bool keyboard = false;  // the backend offered a keyboard (it steers too)
  int screenWidth = 0, screenHeight = 0;
  int orientation = 1;
  std::int32_t score = 0;
  std::int64_t deathFrame = -1;  // index into frames; -1: the run did not end
  std::vector<RecordedFrame> frames;

  bool operator==(const RunRecord&) const = default;
};

// The file and wire form: "GYRR", a format byte, a compression byte (0 none,
// 1 zlib), the body's length, then the body. Builds without zlib (the browser)
// write it uncompressed; every build with zlib reads both.
std::string EncodeRecord(const RunRecord& record);
bool ZlibAvailable();

// Checks everything a hostile file could get wrong: magic, format, lengths,
// values out of range, trailing bytes. `maxFrames` bounds the memory a
// record may take. False with one line saying what was wrong.
bool DecodeRecord(std::string_view bytes, RunRecord& out, std::string& error, std::size_t maxFrames = 4'000'000);

}  // namespace platform
