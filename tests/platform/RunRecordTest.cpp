/*
 * Sends a run recording through EncodeRecord and DecodeRecord, then checks what the decoder turns
 * away. Sample builds one valid record, and the tests damage either its encoded bytes or a single
 * field before encoding. DecodeRecord returns false and fills the error string when it refuses, so
 * the tests compare the messages as well as the results.
 */
#include "platform/RunRecord.h"

#include <gtest/gtest.h>

namespace {

platform::RunRecord Sample() {
  platform::RunRecord r;
  r.gameVersion = "1.0.0";
  r.catalogueDigest = "0123456789abcdef0123456789abcdef";
  r.carried = "012 Amber";
  r.randomState = {1, 2, 3, 0xFFFFFFFFFFFFFFFFull};
  r.difficulty = 2;
  r.control = 1;
  r.keyboard = true;
  r.screenWidth = 540;
  r.screenHeight = 960;
  r.orientation = 1;
  r.score = 1234;
  // The fields change with different periods, so runs of equal frames break at different places
  // for each: the delta is 0.0166 in frame 0, 0.0167 in frames 1 to 6 and 0.0166 again in frame 7.
  for (int i = 0; i < 500; ++i) {
    platform::RecordedFrame f;
    f.deltaTime = i % 7 == 0 ? 0.0166f : 0.0167f;
    f.keyLeft = i % 50 < 3;
    f.padFlip = i % 90 == 1;
    f.gamepad = i > 250;
    f.touch = i % 40 < 10;
    if (f.touch) {
      f.phase = i % 40 == 0 ? platform::TouchPhase::Began : platform::TouchPhase::Stationary;
      // The finger rests at x 100.5 for the first five frames of a touch, then shifts by the frame
      // number: frame 44 has 100.5, frame 45 has 145.5.
      f.position = {100.5f + static_cast<float>(i % 40 < 5 ? 0 : i), 700.25f};
    }
    r.frames.push_back(f);
  }
  r.deathFrame = 499;
  return r;
}

}  // namespace

TEST(RunRecordTest, ARecordReadsBackExactly) {
  const platform::RunRecord r = Sample();
  platform::RunRecord back;
  std::string error;
  const std::string bytes = platform::EncodeRecord(r);
  ASSERT_TRUE(platform::DecodeRecord(bytes, back, error)) << error;
  EXPECT_EQ(back, r);
  // Repeated frames pack to little: far under the 24 bytes a frame is in memory.
  EXPECT_LT(bytes.size(), r.frames.size() * 2);
}

TEST(RunRecordTest, EveryCutAndEveryBrokenHeaderIsRefused) {
  const std::string bytes = platform::EncodeRecord(Sample());
  platform::RunRecord out;
  std::string error;
  // n stops one short of the full size, so the loop tries each proper prefix, the empty one
  // included.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(platform::DecodeRecord(bytes.substr(0, n), out, error)) << n;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(platform::DecodeRecord(bytes + "x", out, error));
  EXPECT_NE(error.find("the record is broken"), std::string::npos) << error;
  std::string format = bytes;
  // Byte 4 holds the format number, which the message prints as 9.
  format[4] = 9;
  EXPECT_FALSE(platform::DecodeRecord(format, out, error));
  EXPECT_EQ(error, "the record is in format 9, this build reads format 1");
  // The same bytes pass under the default limit; the last argument lowers it to 100 frames.
  EXPECT_FALSE(platform::DecodeRecord(bytes, out, error, 100));
  EXPECT_EQ(error, "the record has 500 frames, more than the 100 allowed");
}

TEST(RunRecordTest, ValuesOutOfRangeAreRefusedByName) {
  const struct {
    const char* says;
    void (*change)(platform::RunRecord&);
  } cases[] = {
      {"the difficulty is not 0, 1 or 2", [](platform::RunRecord& r) { r.difficulty = 3; }},
      {"the control scheme is not 0 or 1", [](platform::RunRecord& r) { r.control = 2; }},
      {"the orientation is not 1 to 5", [](platform::RunRecord& r) { r.orientation = 0; }},
      {"the viewport has no size", [](platform::RunRecord& r) { r.screenWidth = 0; }},
      {"a frame's delta time is not from 0 to 1 second", [](platform::RunRecord& r) { r.frames[3].deltaTime = -1; }},
      {"a frame's delta time is not from 0 to 1 second",
       [](platform::RunRecord& r) { r.frames[3].deltaTime = std::numeric_limits<float>::quiet_NaN(); }},
      {"a finger is not on the screen",
       [](platform::RunRecord& r) { r.frames[1].position.x = std::numeric_limits<float>::infinity(); }},
  };
  for (const auto& c : cases) {
    platform::RunRecord r = Sample();
    c.change(r);
    platform::RunRecord out;
    std::string error;
    // Encoding does not reject the bad value; the range check happens on decoding.
    EXPECT_FALSE(platform::DecodeRecord(platform::EncodeRecord(r), out, error));
    EXPECT_EQ(error, std::string("the record is broken: ") + c.says);
  }
}
