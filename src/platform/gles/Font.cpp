/*
 * Turns characters into distance field glyphs packed on one atlas page, and measures text with
 * them. Load checks a font file before it replaces a face. Get answers from a cache and on a miss
 * has Make build the field, copy it into the atlas and widen the range of changed rows, which
 * TakeDirtyRows hands to the uploader. Loading a face or filling the atlas clears the page and the
 * cache and raises the generation, so texture coordinates kept from before are stale.
 */
#include "platform/gles/Font.h"

#include "platform/gles/GlyphField.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform::gles {

std::uint32_t NextCodepoint(const std::string& s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  // The lead byte's high bits tell how many continuation bytes follow: 0xE2 >> 4 is 0xE, so two. A
  // stray continuation byte such as 0x82 fits no pattern and gives -1.
  const int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
  if (extra == 0) {
    ++i;
    return c;
  }
  if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  // The mask keeps the lead byte's payload. For E2 82 AC it is 0x0F, leaving 2; the loop then
  // shifts in 0x02 and 0x2C and arrives at 0x20AC.
  std::uint32_t cp = c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const unsigned char b = byte(i + static_cast<std::size_t>(k));
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += static_cast<std::size_t>(extra) + 1;
  return cp;
}

Font::Font() : atlas_(static_cast<std::size_t>(kAtlasSize) * kAtlasSize, 0) {}

Font::~Font() {
  for (auto& f : faces_) delete f.info;
}

namespace {

std::uint32_t Be32(const std::vector<unsigned char>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// stb_truetype trusts the file: it reads wherever the table directory points.
// Check that the directory and the tables stb needs lie inside the file
// before it looks. Empty when the file passes, else what is wrong.
std::string CheckTables(const std::vector<unsigned char>& b, int& offset) {
  if (b.empty()) return "an empty file";
  if (b.size() < 12) return "too short for a font";
  const std::uint32_t tag = Be32(b, 0);
  const bool known = tag == 0x00010000u || tag == 0x74727565u /* true */ || tag == 0x4F54544Fu /* OTTO */ ||
                     tag == 0x74746366u /* ttcf */;
  if (!known) return "not a TrueType or OpenType font";
  // A collection keeps the offset of its first font at byte 12. A value too large for int comes
  // out negative and is refused below, like the -1 of a short file.
  offset = tag == 0x74746366u ? (b.size() >= 16 ? static_cast<int>(Be32(b, 12)) : -1) : 0;
  if (offset < 0 || static_cast<std::size_t>(offset) + 12 > b.size()) return "a font collection without a font";
  const std::size_t at = static_cast<std::size_t>(offset);
  const std::size_t tables = (std::size_t{b[at + 4]} << 8) | b[at + 5];
  if (at + 12 + tables * 16 > b.size()) return "a font whose table directory runs past the end of the file";
  bool cmap = false, head = false, hhea = false, hmtx = false, glyf = false, loca = false, cff = false;
  for (std::size_t i = 0; i < tables; ++i) {
    const std::size_t e = at + 12 + i * 16;
    const std::uint32_t t = Be32(b, e), start = Be32(b, e + 8), length = Be32(b, e + 12);
    // Added in 64 bits: start 0xFFFFFFF0 plus length 0x20 would wrap to 0x10 in 32 bits and pass.
    if (std::uint64_t{start} + length > b.size()) return "a font whose tables run past the end of the file";
    cmap |= t == 0x636D6170u;
    head |= t == 0x68656164u;
    hhea |= t == 0x68686561u;
    hmtx |= t == 0x686D7478u;
    glyf |= t == 0x676C7966u;
    loca |= t == 0x6C6F6361u;
    cff |= t == 0x43464620u;
  }
  if (!cmap || !head || !hhea || !hmtx || !((glyf && loca) || cff)) return "a font without the tables text needs";
  return {};
}

}  // namespace

// The face is touched only after the new file has passed the checks, so a failed load leaves the
// earlier face and its glyphs in use.
bool Font::Load(Face face, const std::string& path, std::string& error) {
  FaceData& d = faces_[face];
  std::FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) {
    error = path + ": cannot read the font file";
    return false;
  }
  std::vector<unsigned char> bytes;
  unsigned char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  const bool readFailed = std::ferror(fp) != 0;
  std::fclose(fp);
  if (readFailed) {
    error = path + ": cannot read the font file (a folder?)";
    return false;
  }
  int offset = 0;
  const std::string wrong = CheckTables(bytes, offset);
  if (!wrong.empty()) {
    error = path + ": " + wrong;
    return false;
  }
  auto* info = new stbtt_fontinfo;
  if (!stbtt_InitFont(info, bytes.data(), offset)) {
    delete info;
    error = path + ": not a TrueType font";
    return false;
  }
  // A font that draws nothing would hide every label without a word.
  bool drawable = false;
  for (const char32_t cp : {U'A', U'a', U'0'}) {
    const int g = stbtt_FindGlyphIndex(info, static_cast<int>(cp));
    drawable = drawable || (g > 0 && !stbtt_IsGlyphEmpty(info, g));
  }
  if (!drawable) {
    delete info;
    error = path + ": a font without letters or digits";
    return false;
  }
  delete d.info;
  d.file = std::move(bytes);
  // stb keeps a pointer into the file bytes; they moved, so initialise again.
  stbtt_InitFont(info, d.file.data(), offset);
  d.info = info;
  d.scale = stbtt_ScaleForMappingEmToPixels(info, static_cast<float>(kBaseSize));
  int a, de, g;
  stbtt_GetFontVMetrics(info, &a, &de, &g);
  d.ascent = static_cast<float>(a) * d.scale;
  d.descent = static_cast<float>(de) * d.scale;
  d.lineGap = static_cast<float>(g) * d.scale;
  // Cached glyphs may still show the replaced face, or the other face that stood in for it.
  Reset();
  return true;
}

// With neither face loaded the result still has a null info, which is why Make and Kern test it
// before calling stb.
Font::Face Font::Resolve(Face f) const { return faces_[f].info ? f : (f == Regular ? Bold : Regular); }
const Font::FaceData& Font::Use(Face f) const { return faces_[Resolve(f)]; }

void Font::Reset() {
  glyphs_.clear();
  std::fill(atlas_.begin(), atlas_.end(), std::uint8_t{0});
  shelfX_ = shelfY_ = shelfH_ = 0;
  dirtyY0_ = 0;
  dirtyY1_ = kAtlasSize;
  ++generation_;
}

const Glyph& Font::Get(Face face, std::uint32_t cp) {
  face = Resolve(face);
  const std::uint64_t key = (static_cast<std::uint64_t>(face) << 32) | cp;
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) return it->second;
  return glyphs_.emplace(key, Make(face, cp)).first->second;
}

Glyph Font::Make(Face face, std::uint32_t cp) {
  Glyph g;
  const FaceData& d = faces_[face];
  if (!d.info) return g;
  int index = stbtt_FindGlyphIndex(d.info, static_cast<int>(cp));
  // A character the font lacks is drawn as a question mark, except the space and control
  // characters, which should leave no mark.
  if (index == 0 && cp != '?' && cp > 32) index = stbtt_FindGlyphIndex(d.info, '?');
  int adv, lsb;
  stbtt_GetGlyphHMetrics(d.info, index, &adv, &lsb);
  g.advance = static_cast<float>(adv) * d.scale;
  GlyphField field;
  // 128 lies on the outline and each pixel changes the value by 128 / 6 = 21.3, so it reaches 0
  // just at the padding's rim. The advance is already set, so a blank glyph still moves the pen.
  if (!MakeGlyphField(*d.info, d.scale, index, kPadding, 128, 128.0f / kPadding, field))
    return g;  // a blank glyph such as the space
  const int w = field.width, h = field.height, xoff = field.x, yoff = field.y;
  const std::uint8_t* sdf = field.values.data();
  // Glyphs fill shelves from left to right, and a new shelf starts below the tallest glyph of the
  // last. The spare texel between them keeps linear filtering from picking up a neighbour.
  if (shelfX_ + w + 1 > kAtlasSize) {
    shelfX_ = 0;
    shelfY_ += shelfH_ + 1;
    shelfH_ = 0;
  }
  if (shelfY_ + h > kAtlasSize) {
    // Full: start over. Glyphs handed out before now point at cleared texels;
    // the layout that asked sees Generation() change and lays out again.
    Reset();
  }
  for (int row = 0; row < h; ++row)
    std::memcpy(&atlas_[static_cast<std::size_t>(shelfY_ + row) * kAtlasSize + static_cast<std::size_t>(shelfX_)],
                sdf + static_cast<std::size_t>(row) * static_cast<std::size_t>(w), static_cast<std::size_t>(w));
  const float inv = 1.0f / kAtlasSize;
  g.u0 = static_cast<float>(shelfX_) * inv;
  g.v0 = static_cast<float>(shelfY_) * inv;
  g.u1 = static_cast<float>(shelfX_ + w) * inv;
  g.v1 = static_cast<float>(shelfY_ + h) * inv;
  g.x0 = static_cast<float>(xoff);
  g.x1 = static_cast<float>(xoff + w);
  // With yoff = -36 and h = 40 the quad runs from -4, below the baseline, up to 36.
  g.y0 = static_cast<float>(-(yoff + h));  // stb counts y downwards
  g.y1 = static_cast<float>(-yoff);
  g.visible = true;
  if (dirtyY1_ <= dirtyY0_) {
    dirtyY0_ = shelfY_;
    dirtyY1_ = shelfY_ + h;
  } else {
    dirtyY0_ = std::min(dirtyY0_, shelfY_);
    dirtyY1_ = std::max(dirtyY1_, shelfY_ + h);
  }
  shelfX_ += w + 1;
  shelfH_ = std::max(shelfH_, h);
  return g;
}

float Font::Kern(Face face, std::uint32_t left, std::uint32_t right) const {
  const FaceData& d = Use(face);
  if (!d.info) return 0;
  return static_cast<float>(stbtt_GetCodepointKernAdvance(d.info, static_cast<int>(left), static_cast<int>(right))) *
         d.scale;
}

float Font::Measure(Face face, const std::string& s) {
  float w = 0;
  std::uint32_t prev = 0;
  for (std::size_t i = 0; i < s.size();) {
    const std::uint32_t cp = NextCodepoint(s, i);
    if (prev) w += Kern(face, prev, cp);
    w += Get(face, cp).advance;
    prev = cp;
  }
  return w;
}

bool Font::TakeDirtyRows(int& y0, int& y1) {
  if (dirtyY1_ <= dirtyY0_) return false;
  y0 = dirtyY0_;
  y1 = dirtyY1_;
  dirtyY0_ = dirtyY1_ = 0;
  return true;
}

}  // namespace platform::gles
