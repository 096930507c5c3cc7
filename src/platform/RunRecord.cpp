/*
 * Turns a RunRecord into bytes and back. EncodeRecord has Body write the fixed fields and then the
 * frames, each as its difference from the one before, and packs the result when zlib is there.
 * DecodeRecord checks the ten bytes in front, unpacks what follows and hands it to ParseBody,
 * which stops at the first value out of range. Body and the Parse functions must handle the same
 * fields in the same order, because nothing in the bytes marks where a field begins.
 */
#include "platform/RunRecord.h"

#include <cmath>
#include <cstring>

#if defined(GYRO_HAVE_ZLIB)
#include <zlib.h>
#endif
#if defined(__EMSCRIPTEN__)
// zlib in the browser build: pako in the page, node's own zlib under node
// (src/platform/web/library.js). The bytes written to `out`, or -1.
extern "C" int gyro_zlib(int pack, const char* in, int inLength, char* out, int outCapacity);
#endif

namespace platform {

namespace {

constexpr std::string_view kMagic = "GYRR";
// DecodeRecord accepts this number alone, so a change to what Body writes needs a new one, or
// records in the old layout would be misread.
constexpr std::uint8_t kFormat = 1;
constexpr std::uint8_t kNone = 0, kZlib = 1;
// Magic, format, compression and the unpacked body's length; the body starts right behind them.
constexpr std::size_t kHeaderSize = 4 + 1 + 1 + 4;
// No run body comes near this: an hour at 60 frames a second is under 2 MB raw.
constexpr std::size_t kMaxBody = 64u << 20;

// Per frame: a flags byte, then only what changed since the frame before.
enum : std::uint8_t {
  kDeltaSame = 1,   // the delta time of the frame before
  kTouch = 2,       // a finger is down
  kTouchSame = 4,   // the same phase and position as the frame before
  kKeysSame = 8,    // no key byte follows
  kFlagsUsed = 15,  // any other bit is a broken record
};

// The bits of a value as another type of the same size (the browser build's
// library has no std::bit_cast).
template <typename To, typename From>
To Bits(const From& from) {
  static_assert(sizeof(To) == sizeof(From));
  To to;
  // Copying the bytes is defined for trivially copyable types, where reading through a cast
  // pointer would break the aliasing rules.
  std::memcpy(&to, &from, sizeof to);
  return to;
}

void PutU8(std::string& out, std::uint8_t v) { out.push_back(static_cast<char>(v)); }
void PutU16(std::string& out, std::uint16_t v) {
  PutU8(out, static_cast<std::uint8_t>(v));
  PutU8(out, static_cast<std::uint8_t>(v >> 8));
}
void PutU32(std::string& out, std::uint32_t v) {
  // Low byte first whatever the machine's own order: 300 is written as 2C 01 00 00.
  for (int i = 0; i < 4; ++i) PutU8(out, static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutU64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) PutU8(out, static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutF32(std::string& out, float v) { PutU32(out, Bits<std::uint32_t>(v)); }
void PutText(std::string& out, const std::string& s) {
  // The length has one byte, so a longer text is cut: 300 characters are stored as the length 255
  // and the first 255 bytes.
  PutU8(out, static_cast<std::uint8_t>(s.size() > 255 ? 255 : s.size()));
  out.append(s, 0, 255);
}

// Bit i: button i of kRecordedButtons; the bit after them: a gamepad.
constexpr int kGamepadBit = static_cast<int>(std::size(kRecordedButtons));

// Packs the buttons and the gamepad flag into one byte. The order of kRecordedButtons is therefore
// part of the format: reordering it would give old records other buttons.
std::uint8_t KeyBits(const RecordedFrame& f) {
  unsigned bits = static_cast<unsigned>(f.gamepad) << kGamepadBit;
  for (std::size_t i = 0; i < std::size(kRecordedButtons); ++i)
    bits |= static_cast<unsigned>(f.*kRecordedButtons[i]) << i;
  return static_cast<std::uint8_t>(bits);
}

void SetKeyBits(RecordedFrame& f, std::uint8_t keys) {
  for (std::size_t i = 0; i < std::size(kRecordedButtons); ++i) f.*kRecordedButtons[i] = (keys >> i) & 1;
  f.gamepad = (keys >> kGamepadBit) & 1;
}

// Reads little-endian values; the first read past the end makes every later one fail.
class Reader {
 public:
  // Keeps a view, not a copy, so the bytes must outlive the reader.
  explicit Reader(std::string_view b) : b_(b) {}
  bool U8(std::uint8_t& v) {
    if (pos_ >= b_.size()) return false;
    v = static_cast<std::uint8_t>(b_[pos_++]);
    return true;
  }
  template <typename T>
  bool Unsigned(T& v) {
    v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      std::uint8_t byte = 0;
      if (!U8(byte)) return false;
      // The byte is widened to T before the shift, since the shift reaches 56 bits for a 64-bit
      // value. The bytes 2C 01 read as 0x2C | 0x01 << 8 = 300.
      v = static_cast<T>(v | static_cast<T>(static_cast<T>(byte) << (8 * i)));
    }
    return true;
  }
  bool F32(float& v) {
    std::uint32_t bits = 0;
    if (!Unsigned(bits)) return false;
    v = Bits<float>(bits);
    return true;
  }
  bool Text(std::string& s) {
    std::uint8_t n = 0;
    // Compares with what is left rather than adding to pos_; pos_ never passes the size, so the
    // subtraction cannot wrap.
    if (!U8(n) || b_.size() - pos_ < n) return false;
    s.assign(b_.substr(pos_, n));
    pos_ += n;
    return true;
  }
  bool AtEnd() const { return pos_ == b_.size(); }

 private:
  std::string_view b_;
  std::size_t pos_ = 0;
};

std::string Body(const RunRecord& r) {
  std::string out;
  // Only a first guess, as most of a steady run takes a byte or two a frame; the string still
  // grows when more is needed.
  out.reserve(64 + r.frames.size() * 2);
  PutText(out, r.gameVersion);
  PutText(out, r.catalogueDigest);
  PutText(out, r.carried);
  for (std::uint64_t w : r.randomState) PutU64(out, w);
  PutU8(out, static_cast<std::uint8_t>(r.difficulty));
  PutU8(out, static_cast<std::uint8_t>(r.control));
  PutU8(out, r.keyboard ? 1 : 0);
  PutU16(out, static_cast<std::uint16_t>(r.screenWidth));
  PutU16(out, static_cast<std::uint16_t>(r.screenHeight));
  PutU8(out, static_cast<std::uint8_t>(r.orientation));
  PutU32(out, static_cast<std::uint32_t>(r.score));
  // A run without a death has a negative frame here and is stored as all ones, which ParseHeader
  // turns back into -1.
  PutU32(out, static_cast<std::uint32_t>(r.deathFrame < 0 ? 0xFFFFFFFFu : r.deathFrame));
  PutU32(out, static_cast<std::uint32_t>(r.frames.size()));
  // The first frame is compared with a default RecordedFrame and no keys, and ParseBody starts
  // from the same pair. Changing a default delta time would thus change what stored records mean.
  RecordedFrame before;
  std::uint8_t keysBefore = 0;
  for (const RecordedFrame& f : r.frames) {
    const std::uint8_t keys = KeyBits(f);
    // Compared as bits, not as floats: 0 and -0 are equal as floats, and treating them as the same
    // would lose the exact value a replay needs.
    const bool dtSame = Bits<std::uint32_t>(f.deltaTime) == Bits<std::uint32_t>(before.deltaTime);
    // A finger repeats only if it was down in both frames, so one that lifts and returns to the
    // same place is written in full. The 64-bit comparison needs Vec2 to be exactly two floats.
    const bool touchSame = f.touch && before.touch && f.phase == before.phase &&
                           Bits<std::uint64_t>(f.position) == Bits<std::uint64_t>(before.position);
    std::uint8_t flags = 0;
    if (dtSame) flags |= kDeltaSame;
    if (f.touch) flags |= kTouch;
    if (touchSame) flags |= kTouchSame;
    if (keys == keysBefore) flags |= kKeysSame;
    // The flags come first because they tell the reader which fields follow. With the same delta
    // time, the same keys and no finger they are 1 + 8 = 9, and that byte is the whole frame.
    PutU8(out, flags);
    if (!dtSame) PutF32(out, f.deltaTime);
    if (keys != keysBefore) PutU8(out, keys);
    if (f.touch && !touchSame) {
      PutU8(out, static_cast<std::uint8_t>(f.phase));
      PutF32(out, f.position.x);
      PutF32(out, f.position.y);
    }
    before = f;
    keysBefore = keys;
  }
  return out;
}

bool Broken(std::string& error, const char* what) {
  // Always returns false, so that a caller can set the error and fail in one statement.
  error = std::string("the record is broken: ") + what;
  return false;
}

// The header's fields into `r`, and the frame count that follows it.
bool ParseHeader(Reader& in, std::size_t bodySize, RunRecord& r, std::string& error, std::size_t maxFrames,
                 std::uint32_t& count) {
  // The texts and the random state go straight into `r`, before the checks below, so a refused
  // record can leave `r` partly changed.
  if (!in.Text(r.gameVersion) || !in.Text(r.catalogueDigest) || !in.Text(r.carried))
    return Broken(error, "its header is cut short");
  for (std::uint64_t& w : r.randomState)
    if (!in.Unsigned(w)) return Broken(error, "its header is cut short");
  std::uint8_t difficulty = 0, control = 0, keyboard = 0, orientation = 0;
  std::uint16_t width = 0, height = 0;
  std::uint32_t score = 0, death = 0;
  // The || chain runs left to right and stops at the first failure, so the order here is the order
  // of the bytes and must match Body.
  if (!in.U8(difficulty) || !in.U8(control) || !in.U8(keyboard) || !in.Unsigned(width) || !in.Unsigned(height) ||
      !in.U8(orientation) || !in.Unsigned(score) || !in.Unsigned(death) || !in.Unsigned(count))
    return Broken(error, "its header is cut short");
  if (difficulty > 2) return Broken(error, "the difficulty is not 0, 1 or 2");
  if (control > 1) return Broken(error, "the control scheme is not 0 or 1");
  if (keyboard > 1) return Broken(error, "the keyboard flag is not 0 or 1");
  if (width == 0 || height == 0) return Broken(error, "the viewport has no size");
  if (orientation < 1 || orientation > 5) return Broken(error, "the orientation is not 1 to 5");
  if (count > maxFrames) {
    error =
        "the record has " + std::to_string(count) + " frames, more than the " + std::to_string(maxFrames) + " allowed";
    return false;
  }
  // Even an empty frame takes one byte, so a count the body cannot hold is refused before any allocation.
  if (count > bodySize) return Broken(error, "it has fewer frames than its header says");
  r.difficulty = difficulty;
  r.control = control;
  r.keyboard = keyboard == 1;
  r.screenWidth = width;
  r.screenHeight = height;
  r.orientation = orientation;
  r.score = static_cast<std::int32_t>(score);
  r.deathFrame = death == 0xFFFFFFFFu ? -1 : static_cast<std::int64_t>(death);
  // Frames count from 0: with 100 frames, 99 is the last one allowed and 100 is refused, while -1
  // passes.
  if (r.deathFrame >= static_cast<std::int64_t>(count))
    return Broken(error, "the death frame lies past its last frame");
  return true;
}

// A finger's phase and place, unless the frame repeats the one before.
const char* ParseTouch(Reader& in, std::uint8_t flags, const RecordedFrame& before, RecordedFrame& f) {
  f.touch = flags & kTouch;
  // Refused rather than ignored, since there would be no earlier phase or position to copy.
  if ((flags & kTouchSame) && !(f.touch && before.touch)) return "a frame repeats a finger that was not down";
  if (!f.touch) return nullptr;
  if (flags & kTouchSame) {
    f.phase = before.phase;
    f.position = before.position;
    return nullptr;
  }
  std::uint8_t phase = 0;
  if (!in.U8(phase) || !in.F32(f.position.x) || !in.F32(f.position.y)) return "a frame is cut short";
  // Checked before the cast below, so that no value above Canceled becomes a TouchPhase.
  if (phase > static_cast<std::uint8_t>(TouchPhase::Canceled)) return "a finger has an unknown phase";
  if (!std::isfinite(f.position.x) || !std::isfinite(f.position.y)) return "a finger is not on the screen";
  f.phase = static_cast<TouchPhase>(phase);
  return nullptr;
}

// One frame, given the one before and the key bits it may repeat: what is
// wrong with it, or nullptr.
const char* ParseFrame(Reader& in, const RecordedFrame& before, std::uint8_t& keys, RecordedFrame& f) {
  std::uint8_t flags = 0;
  if (!in.U8(flags)) return "it has fewer frames than its header says";
  if (flags & ~kFlagsUsed) return "a frame has unknown flags";
  if (flags & kDeltaSame) {
    f.deltaTime = before.deltaTime;
  } else if (!in.F32(f.deltaTime)) {
    return "a frame is cut short";
  }
  // The engine bounds a frame at a third of a second.
  if (!std::isfinite(f.deltaTime) || f.deltaTime < 0 || f.deltaTime > 1.0f)
    return "a frame's delta time is not from 0 to 1 second";
  // `keys` belongs to the caller and lasts from frame to frame: when the flag is set no byte is
  // read and the last value stands.
  if (!(flags & kKeysSame) && !in.U8(keys)) return "a frame is cut short";
  if (keys & 0x80) return "a frame has unknown keys";
  SetKeyBits(f, keys);
  return ParseTouch(in, flags, before, f);
}

bool ParseBody(std::string_view body, RunRecord& r, std::string& error, std::size_t maxFrames) {
  Reader in(body);
  std::uint32_t count = 0;
  if (!ParseHeader(in, body.size(), r, error, maxFrames, count)) return false;
  // The caller's record may hold an earlier run. The reserve that follows is bounded, as
  // ParseHeader has held the count to both maxFrames and the body's size.
  r.frames.clear();
  r.frames.reserve(count);
  RecordedFrame before;
  std::uint8_t keys = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    RecordedFrame f;
    if (const char* problem = ParseFrame(in, before, keys, f)) return Broken(error, problem);
    r.frames.push_back(f);
    before = f;
  }
  // Leftover bytes mean that the count and the body disagree, so the record is refused even though
  // every frame was read.
  if (!in.AtEnd()) return Broken(error, "bytes follow its last frame");
  return true;
}

}  // namespace

bool ZlibAvailable() {
#if defined(GYRO_HAVE_ZLIB) || defined(__EMSCRIPTEN__)
  return true;
#else
  return false;
#endif
}

std::string EncodeRecord(const RunRecord& record) {
  const std::string body = Body(record);
  std::string out(kMagic);
  PutU8(out, kFormat);
#if defined(GYRO_HAVE_ZLIB)
  // `size` goes in as the room in `packed` and comes back as the bytes written, hence the resize
  // after success.
  uLongf size = compressBound(static_cast<uLong>(body.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(body.data()),
                static_cast<uLong>(body.size()), 6) == Z_OK) {
    packed.resize(size);
    PutU8(out, kZlib);
    PutU32(out, static_cast<std::uint32_t>(body.size()));
    return out + packed;
  }
#elif defined(__EMSCRIPTEN__)
  // zlib's own bound for what deflate may add, with room to spare.
  std::string packed(body.size() + body.size() / 1000 + 64, '\0');
  const int size =
      gyro_zlib(1, body.data(), static_cast<int>(body.size()), packed.data(), static_cast<int>(packed.size()));
  if (size > 0) {
    packed.resize(static_cast<std::size_t>(size));
    PutU8(out, kZlib);
    PutU32(out, static_cast<std::uint32_t>(body.size()));
    return out + packed;
  }
#endif
  // Reached when the build has no zlib or when packing failed: the body is then stored as it is,
  // which every build can read.
  PutU8(out, kNone);
  PutU32(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}

bool DecodeRecord(std::string_view bytes, RunRecord& out, std::string& error, std::size_t maxFrames) {
  if (bytes.size() < kHeaderSize || bytes.substr(0, 4) != kMagic) {
    error = "not a run record (it does not begin with GYRR)";
    return false;
  }
  // The results of these reads can be ignored: the size check above guarantees the six bytes they
  // take.
  Reader head(bytes.substr(4, 6));
  std::uint8_t format = 0, compression = 0;
  std::uint32_t length = 0;
  head.U8(format);
  head.U8(compression);
  head.Unsigned(length);
  if (format != kFormat) {
    error =
        "the record is in format " + std::to_string(format) + ", this build reads format " + std::to_string(kFormat);
    return false;
  }
  // Tested before the buffers below are allocated, because the length comes from the input. It
  // also keeps length + 1 from wrapping and the sizes within an int.
  if (length > kMaxBody) {
    error = "the record's body is " + std::to_string(length) + " bytes, more than the " + std::to_string(kMaxBody) +
            " allowed";
    return false;
  }
  const std::string_view rest = bytes.substr(kHeaderSize);
  if (compression == kNone) {
    if (rest.size() != length) {
      error = "the record is broken: its body is " + std::to_string(rest.size()) + " bytes, its header says " +
              std::to_string(length);
      return false;
    }
    return ParseBody(rest, out, error, maxFrames);
  }
  if (compression != kZlib) {
    error = "the record's compression " + std::to_string(compression) + " is unknown";
    return false;
  }
#if defined(GYRO_HAVE_ZLIB)
  std::string body(length, '\0');
  uLongf size = length;
  uLong used = static_cast<uLong>(rest.size());
  // `used` goes in as the bytes available and comes back as the bytes consumed, so comparing it
  // with rest.size() refuses anything that follows the compressed stream.
  const int z =
      uncompress2(reinterpret_cast<Bytef*>(body.data()), &size, reinterpret_cast<const Bytef*>(rest.data()), &used);
  if (z != Z_OK || size != length || used != rest.size()) {
    error = "the record is broken: its compressed body does not unpack to the length its header says";
    return false;
  }
  return ParseBody(body, out, error, maxFrames);
#elif defined(__EMSCRIPTEN__)
  // One byte more than the header says: a body that unpacks longer shows.
  std::string body(length + 1, '\0');
  const int size = gyro_zlib(0, rest.data(), static_cast<int>(rest.size()), body.data(), static_cast<int>(body.size()));
  // The sign is tested before the cast, which would turn -1 into a huge length. For a header that
  // says 100 the buffer holds 101, so a longer body cannot pass as 100.
  if (size < 0 || static_cast<std::uint32_t>(size) != length) {
    error = "the record is broken: its compressed body does not unpack to the length its header says";
    return false;
  }
  // Drops the spare byte, which ParseBody would otherwise refuse as following the last frame.
  body.resize(length);
  return ParseBody(body, out, error, maxFrames);
#else
  error = "this build cannot unpack a compressed record";
  return false;
#endif
}

}  // namespace platform
