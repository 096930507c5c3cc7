/*
 * Builds distance fields for many glyphs with both MakeGlyphField and stb_truetype and demands
 * identical boxes and bytes. Font files that cannot be read and characters a face lacks are passed
 * over, so a count at the end proves that enough was compared.
 */
#include "platform/gles/GlyphField.h"
#include "scenes/Art.h"

#include <stb/stb_truetype.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using platform::gles::GlyphField;
using platform::gles::MakeGlyphField;

namespace {

// A file that cannot be opened yields an empty vector, which the caller takes as "not installed".
std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace

// The field is stb's own, byte for byte: every letter, digit and sign the
// menu and the game write, and some accented ones, in the faces the game
// finds, at the atlas's size and at a small and a large one.
TEST(GlyphFieldTest, EveryByteIsTheOneStbMakes) {
  const scenes::FontFiles found = scenes::FindFontFiles();
  std::vector<std::string> files = {found.regular, found.bold, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
  std::u32string text;
  for (char32_t c = 33; c < 127; ++c) text += c;
  text += U"éüßøŁő€…";
  int compared = 0;
  for (const std::string& path : files) {
    const std::vector<unsigned char> bytes = ReadFile(path);
    if (bytes.empty()) continue;
    // The font info points into bytes rather than copying them, so the vector must outlive every
    // use of info.
    stbtt_fontinfo info;
    ASSERT_TRUE(stbtt_InitFont(&info, bytes.data(), stbtt_GetFontOffsetForIndex(bytes.data(), 0))) << path;
    for (const float em : {48.0f, 13.0f, 130.0f}) {
      const float scale = stbtt_ScaleForMappingEmToPixels(&info, em);
      const int padding = 6;
      for (const char32_t c : text) {
        const int glyph = stbtt_FindGlyphIndex(&info, static_cast<int>(c));
        if (glyph == 0) continue;
        int w = 0, h = 0, x = 0, y = 0;
        // The outline has the value 128 and each pixel of distance changes it by 128/6, so it
        // reaches 0 six pixels outside, where the padding ends.
        unsigned char* want = stbtt_GetGlyphSDF(&info, scale, glyph, padding, 128, 128.0f / padding, &w, &h, &x, &y);
        GlyphField got;
        const bool made = MakeGlyphField(info, scale, glyph, padding, 128, 128.0f / padding, got);
        ASSERT_EQ(made, want != nullptr) << path << " U+" << std::hex << static_cast<int>(c);
        if (!want) continue;
        // The sizes must agree before the loop below indexes both buffers with w * h.
        ASSERT_EQ(got.width, w);
        ASSERT_EQ(got.height, h);
        EXPECT_EQ(got.x, x);
        EXPECT_EQ(got.y, y);
        int differ = 0;
        for (int i = 0; i < w * h; ++i) differ += got.values[static_cast<std::size_t>(i)] != want[i] ? 1 : 0;
        EXPECT_EQ(differ, 0) << path << " at " << em << " px, U+" << std::hex << static_cast<int>(c);
        stbtt_FreeSDF(want, nullptr);
        ++compared;
      }
    }
  }
  // 102 characters at three sizes make at most 306 comparisons per file, so passing 500 takes at
  // least two readable files.
  EXPECT_GT(compared, 500) << "scripts/setup installs fonts-comfortaa and fonts-dejavu-core";
}
