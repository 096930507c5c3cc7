#pragma once
#include "platform/Ui.h"
#include "platform/gles/Font.h"

#include <cstddef>
#include <string>
#include <vector>

namespace platform {
class Engine;
}

namespace platform::gles {

// What the fragment shader draws for a quad.
enum class UiMode : int {
  Shape = 0,    // rectangle with corners rounded by `radius` (0: sharp; half the short side: circle)
  Ring = 1,     // circle outline
  TriLeft = 2,  // triangles pointing left, right, up, down (arrow buttons)
  TriRight = 3,
  TriUp = 4,
  TriDown = 5,
  Glyph = 6,   // distance-field glyph from the font atlas
  Sprite = 7,  // the image's own pixels
};

// One corner of a quad, in screen pixels (origin bottom left). `px, py` is the
// corner relative to the quad's centre and `hx, hy` the quad's half size, so
// the shader can measure shapes in pixels and smooth their edges by one pixel.
struct UiVertex {
  float x, y, u, v;
  float r, g, b, a;
  float px, py, hx, hy;
  float radius, mode;
};

// A run of quads drawn with one texture: the sprite's, or the font atlas when null.
struct UiDraw {
  std::size_t firstQuad = 0, quadCount = 0;
  SpritePtr sprite;
};

// Turns the scene's canvases into quads, in drawing order: canvases by sort
// order (ties in scene order), then every active element depth first, parents
// before children, components in the order they were added. Knows nothing of
// OpenGL, so tests can read what would be drawn.
class UiBuilder {
 public:
  struct Line {
    std::string text;
    float width = 0;  // pixels at the requested size
  };

  // `seconds` is wall-clock time for the caret's blink: the game clock may
  // stand still (the menu runs at time scale 0).
  void Build(Engine& engine, Font* font, double seconds);

  const std::vector<UiVertex>& Vertices() const { return vertices_; }
  const std::vector<UiDraw>& Draws() const { return draws_; }
  std::size_t QuadCount() const { return vertices_.size() / 4; }
  // The first draws hold the soft images (Image::soft), in their own order,
  // before every other element.
  std::size_t SoftDraws() const { return softDraws_; }

  // Lines of `text` at `scale` times the font's base size, broken at '\n' and,
  // when maxWidth > 0, between words so that no line is wider unless one word is.
  static std::vector<Line> LayoutLines(Font& font, Font::Face face, const std::string& text, float scale,
                                       float maxWidth);

  // Where the glyphs of a text drawn in the element rectangle [mn, mx] land:
  // the block of its laid-out lines (screen pixels). False for an empty text.
  static bool TextBlock(const Text& text, Vec2 mn, Vec2 mx, float canvasScale, Font& font, Vec2& blockMin,
                        Vec2& blockMax);

  // The shape a sprite kind names; unknown kinds draw as plain rectangles.
  static UiMode ModeOf(const Sprite* sprite, float& radiusOfShortSide);

 private:
  void BuildOnce(Engine& engine, Font* font, double seconds);
  void AddQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, Color c, float radius,
               UiMode mode, const SpritePtr& texture);
  void AddImage(const Image& image, Vec2 mn, Vec2 mx, float alpha);
  void AddFocusRing(Vec2 mn, Vec2 mx, float width);
  void AddText(const Text& text, Vec2 mn, Vec2 mx, float scale, float alpha, Font& font, bool caret, double seconds);
  // An element's images and texts (one object's, not its children's).
  void AddElements(GameObject& object, float scale, Font* font, const Text* caretText, double seconds);
  // How one pass over a text's glyphs paints them: the rim pass or the fill.
  struct GlyphPaint {
    Color color;
    float field;     // the outline's reach in the distance field; 0 for the fill
    Color rim;       // carried in each glyph's corner slots
    float rimShare;  // the rim's alpha over the fill's in the rim pass; 0 for the fill
  };
  // One line's glyphs from penX along baseline; the pen's place after them.
  float AddGlyphs(Font& font, Font::Face face, const std::string& line, float k, float penX, float baseline,
                  const GlyphPaint& paint);

  // Quads in the order they are met, the soft ones apart; joined when built.
  struct Layer {
    std::vector<UiVertex> vertices;
    std::vector<UiDraw> draws;
  };
  void Join();
  Layer sharp_, soft_;
  Layer* into_ = &sharp_;
  std::vector<UiVertex> vertices_;
  std::vector<UiDraw> draws_;
  std::size_t softDraws_ = 0;
  std::vector<GameObject*> canvases_;
};

}  // namespace platform::gles
