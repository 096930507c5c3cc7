#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct stbtt_fontinfo;

namespace platform::gles {

// One glyph of the atlas. Sizes are in pixels at Font::kBaseSize, y up from
// the baseline; u, v are atlas coordinates (0..1, v down the atlas rows).
struct Glyph {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // quad corners relative to the pen (y up)
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  float advance = 0;
  bool visible = false;  // false for spaces and glyphs the font lacks a shape for
};

// A TrueType face or two (regular, bold) and an atlas of their glyphs as
// signed distance fields, made on first use of each character so start-up pays
// only for what the first screen shows. One base size serves every text size:
// the shader turns the distance into crisp edges at any scale.
//
// The atlas is one byte per texel; the renderer uploads the rows that changed.
// When it is full it starts over (Generation() changes), and glyphs are made
// again as they are drawn.
class Font {
 public:
  static constexpr int kBaseSize = 48;  // em size of the atlas glyphs, pixels
  static constexpr int kPadding = 6;    // distance field reach outside the outline, pixels
  static constexpr int kAtlasSize = 1024;
  enum Face { Regular = 0, Bold = 1 };

  Font();
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Reads a TrueType file for a face; false with a message when it cannot.
  bool Load(Face face, const std::string& path, std::string& error);
  // A face that was not loaded falls back to the other one.
  bool Loaded() const { return faces_[0].info || faces_[1].info; }

  float Ascent(Face f) const { return Use(f).ascent; }
  float Descent(Face f) const { return Use(f).descent; }  // negative, below the baseline
  float LineHeight(Face f) const {
    const auto& u = Use(f);
    return u.ascent - u.descent + u.lineGap;
  }

  const Glyph& Get(Face face, std::uint32_t codepoint);
  float Kern(Face face, std::uint32_t left, std::uint32_t right) const;

  // Width in base-size pixels of one line of UTF-8 text.
  float Measure(Face face, const std::string& utf8);

  const std::vector<std::uint8_t>& Atlas() const { return atlas_; }
  // Rows [y0, y1) changed since the last call; false when none did.
  bool TakeDirtyRows(int& y0, int& y1);
  std::uint32_t Generation() const { return generation_; }

 private:
  struct FaceData {
    std::vector<unsigned char> file;
    stbtt_fontinfo* info = nullptr;
    float scale = 0;
    float ascent = 0, descent = 0, lineGap = 0;
  };
  const FaceData& Use(Face f) const;
  Face Resolve(Face f) const;
  Glyph Make(Face face, std::uint32_t codepoint);
  void Reset();

  FaceData faces_[2];
  std::unordered_map<std::uint64_t, Glyph> glyphs_;
  std::vector<std::uint8_t> atlas_;
  int shelfX_ = 0, shelfY_ = 0, shelfH_ = 0;
  int dirtyY0_ = 0, dirtyY1_ = 0;
  std::uint32_t generation_ = 0;
};

// Decodes the next UTF-8 character at `i` and moves `i` past it; a malformed
// byte reads as U+FFFD and is skipped alone.
std::uint32_t NextCodepoint(const std::string& s, std::size_t& i);

}  // namespace platform::gles
