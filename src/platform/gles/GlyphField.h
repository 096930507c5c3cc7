#pragma once
#include <cstdint>
#include <vector>

struct stbtt_fontinfo;

namespace platform::gles {

// A glyph's signed distance field: one byte a pixel, `onEdge` on the
// outline, rising by `perPixel` a pixel inwards and falling outwards, clamped
// to 0..255. The box is the glyph's bitmap box grown by `padding`; `x`, `y`
// its top left corner relative to the pen (y down).
struct GlyphField {
  int width = 0, height = 0, x = 0, y = 0;
  std::vector<std::uint8_t> values;
};

// The field stbtt_GetGlyphSDF makes, byte for byte, at a fraction of its
// cost: stb measures every pixel against every edge of the outline and casts
// a ray through all of them for its side, where only the edges within the
// field's reach (padding pixels) change a byte, and only the edges that cross
// a row decide the side of its pixels. The arithmetic on each edge is stb's,
// in its order, so the bytes are the same. False for a glyph with no outline
// (a space).
bool MakeGlyphField(const stbtt_fontinfo& font, float scale, int glyph, int padding, unsigned char onEdge,
                    float perPixel, GlyphField& out);

}  // namespace platform::gles
