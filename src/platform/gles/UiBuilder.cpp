/*
 * Lays out a scene's canvases as textured quads on the CPU, four vertices each, along with the
 * runs that share a texture. Build drives BuildOnce, which sorts the canvases and walks each tree,
 * handing images to AddImage and texts to AddText; both end in AddQuad. AddQuad appends to the
 * layer into_ points at, so a method that redirects it must set it back. Join then puts the soft
 * layer ahead of the sharp one in the arrays that the accessors return, so those are complete once
 * Build has returned.
 */
#include "platform/gles/UiBuilder.h"

#include "platform/Engine.h"

#include <algorithm>
#include <cmath>

namespace platform::gles {

namespace {

// An inactive object ends the descent, so its whole subtree stays out even where the children are
// active themselves. Visiting a parent first puts its quads under those of its children.
void Walk(GameObject& o, const std::function<void(GameObject&)>& visit) {
  if (!o.ActiveSelf()) return;
  visit(o);
  for (Transform* c : o.transform().Children()) Walk(c->gameObject(), visit);
}

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

// The radius comes back as a share of the short side, not in pixels; AddImage does the scaling. A
// null sprite is a plain rectangle.
UiMode UiBuilder::ModeOf(const Sprite* shown, float& radius) {
  radius = 0;
  if (!shown) return UiMode::Shape;
  const Sprite* sprite = &shown->Picture();
  // Pixels win over the kind, but only if there are four values for each pixel: a 2 by 2 picture
  // needs 16. A picture with fewer falls back to the shape its kind names. Widening before the
  // multiplication keeps large sizes from overflowing int.
  if (!sprite->pixels.empty() && sprite->width > 0 && sprite->height > 0 &&
      sprite->pixels.size() >= static_cast<std::size_t>(sprite->width) * static_cast<std::size_t>(sprite->height) * 4)
    return UiMode::Sprite;
  const std::string& k = sprite->kind;
  if (k == "rounded") {
    radius = 0.35f;
  } else if (k == "panel") {
    radius = 0.06f;
  } else if (k == "pill") {
    radius = 0.5f;
  } else if (k == "circle") {
    radius = 0.5f;
    return UiMode::Shape;
  } else if (k == "ring") {
    return UiMode::Ring;
  } else if (k == "arrow-left" || k == "triangle-left") {
    return UiMode::TriLeft;
  } else if (k == "arrow-right" || k == "triangle-right") {
    return UiMode::TriRight;
  } else if (k == "arrow-up" || k == "triangle-up") {
    return UiMode::TriUp;
  } else if (k == "arrow-down" || k == "triangle-down") {
    return UiMode::TriDown;
  }
  return UiMode::Shape;
}

void UiBuilder::AddQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, Color c,
                        float radius, UiMode mode, const SpritePtr& texture) {
  auto& draws = into_->draws;
  auto& vertices = into_->vertices;
  // A run grows only while the texture stays the same as in the last draw. Earlier runs with that
  // texture are not reopened, since that would change what covers what. The first quad's index is
  // taken before its vertices go in.
  if (draws.empty() || draws.back().sprite != texture) draws.push_back({vertices.size() / 4, 0, texture});
  ++draws.back().quadCount;
  const float hx = (x1 - x0) * 0.5f, hy = (y1 - y0) * 0.5f;
  const float m = static_cast<float>(static_cast<int>(mode));
  // Corners go bottom left, bottom right, top left, top right. The bottom edge takes v1 and the
  // top edge v0, because y grows upward here while v grows downward.
  vertices.push_back({x0, y0, u0, v1, c.r, c.g, c.b, c.a, -hx, -hy, hx, hy, radius, m});
  vertices.push_back({x1, y0, u1, v1, c.r, c.g, c.b, c.a, hx, -hy, hx, hy, radius, m});
  vertices.push_back({x0, y1, u0, v0, c.r, c.g, c.b, c.a, -hx, hy, hx, hy, radius, m});
  vertices.push_back({x1, y1, u1, v0, c.r, c.g, c.b, c.a, hx, hy, hx, hy, radius, m});
}

void UiBuilder::Join() {
  vertices_ = soft_.vertices;
  vertices_.insert(vertices_.end(), sharp_.vertices.begin(), sharp_.vertices.end());
  draws_ = soft_.draws;
  softDraws_ = draws_.size();
  // Sharp draws count their quads from the start of their own layer, so they move up by the number
  // of soft quads: after 3 soft quads, a draw that began at 2 begins at 5. Runs are not merged
  // across the border, which keeps softDraws_ a clean split.
  const std::size_t softQuads = soft_.vertices.size() / 4;
  for (UiDraw d : sharp_.draws) {
    d.firstQuad += softQuads;
    draws_.push_back(std::move(d));
  }
}

void UiBuilder::AddImage(const Image& image, Vec2 mn, Vec2 mx, float alpha) {
  Color c = image.color;
  c.a = Clamp01(c.a * alpha);
  if (c.a <= 0 || mx.x <= mn.x || mx.y <= mn.y) return;
  float radius = 0;
  const UiMode mode = ModeOf(image.sprite.get(), radius);
  const float shortSide = std::min(mx.x - mn.x, mx.y - mn.y);
  into_ = image.soft ? &soft_ : &sharp_;
  if (mode == UiMode::Sprite) {
    AddQuad(mn.x, mn.y, mx.x, mx.y, 0, 0, 1, 1, c, 0, mode, image.sprite);
  } else {
    // Shapes carry a null texture, as glyphs do, so the two can share a run. A "rounded" kind in a
    // 40 by 100 rectangle gets corners of 0.35 * 40 = 14 pixels.
    AddQuad(mn.x, mn.y, mx.x, mx.y, 0, 0, 0, 0, c, radius * shortSide, mode, nullptr);
  }
  // Text, caret and focus ring rely on this default, and AddGlyphs edits the tail of sharp_
  // directly.
  into_ = &sharp_;
}

namespace {

// Greedy: take words while they fit; a word too long alone gets its own line.
void WrapParagraph(Font& font, Font::Face face, const std::string& para, float scale, float maxWidth,
                   std::vector<UiBuilder::Line>& lines) {
  std::string current;
  std::size_t i = 0;
  while (i < para.size()) {
    std::size_t j = para.find(' ', i);
    if (j == std::string::npos) j = para.size();
    const std::string word = para.substr(i, j - i);
    const std::string candidate = current.empty() ? word : current + " " + word;
    // The test for an empty line lets a word that is too wide alone be taken instead of closing an
    // empty line before it. With room for 100, "aa bb" measuring 120 closes "aa" and starts the
    // next line with "bb".
    if (!current.empty() && font.Measure(face, candidate) * scale > maxWidth) {
      lines.push_back({current, font.Measure(face, current) * scale});
      current = word;
    } else {
      current = candidate;
    }
    i = j + 1;
  }
  lines.push_back({current, font.Measure(face, current) * scale});
}

// The block is centred in the element, or put against its top or bottom edge.
float BlockTop(const Text& text, Vec2 mn, Vec2 mx, float blockH) {
  // Returns the block's top edge, with y growing upward. In an element from 0 to 100, a block 40
  // high starts at 100, 40 or 70 for top, bottom and centre. A block taller than the element
  // spills over.
  if (text.verticalAlign == TextVerticalAlign::Top) return mx.y;
  if (text.verticalAlign == TextVerticalAlign::Bottom) return mn.y + blockH;
  return (mn.y + mx.y) * 0.5f + blockH * 0.5f;
}

float LineLeft(TextAlign align, Vec2 mn, Vec2 mx, float width) {
  switch (align) {
    case TextAlign::Left: return mn.x;
    case TextAlign::Right: return mx.x - width;
    case TextAlign::Center: break;
  }
  return (mn.x + mx.x - width) * 0.5f;
}

// The outline's reach in the distance field's units: the field falls from
// 0.5 at the outline to 0 at kPadding base pixels outside it.
float OutlineField(const Text& text) {
  // The width is a share of the font size: times kBaseSize it is in base pixels, and over kPadding
  // a share of the field's falloff. A rim reaching half of kPadding gives 0.25. The upper clamp
  // stays short of 0.5, where the field has run out.
  if (text.outline.a > 0)
    return std::clamp(
        text.outlineWidth * static_cast<float>(Font::kBaseSize) / static_cast<float>(Font::kPadding) * 0.5f, 0.0f,
        0.42f);
  return 0;
}

}  // namespace

std::vector<UiBuilder::Line> UiBuilder::LayoutLines(Font& font, Font::Face face, const std::string& text, float scale,
                                                    float maxWidth) {
  std::vector<Line> lines;
  std::size_t start = 0;
  // With "<=", an empty text still gives one empty line and a text ending in '\n' gives a last
  // empty one, so the caret has a line to stand on.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string para = text.substr(start, end - start);
    if (maxWidth <= 0 || font.Measure(face, para) * scale <= maxWidth) {
      lines.push_back({para, font.Measure(face, para) * scale});
    } else {
      WrapParagraph(font, face, para, scale, maxWidth, lines);
    }
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

bool UiBuilder::TextBlock(const Text& text, Vec2 mn, Vec2 mx, float canvasScale, Font& font, Vec2& blockMin,
                          Vec2& blockMax) {
  // AddText derives the size, k and the lines in the same way; a change to one must be made in
  // both, or the block no longer matches the glyphs.
  const float px = static_cast<float>(text.fontSize) * canvasScale * std::abs(text.transform().LossyScale().y);
  if (px <= 0.5f || !font.Loaded() || text.text.empty()) return false;
  const Font::Face face = text.bold ? Font::Bold : Font::Regular;
  const float k = px / static_cast<float>(Font::kBaseSize);
  const std::vector<Line> lines = LayoutLines(font, face, text.text, k, mx.x - mn.x);
  const float blockH = font.LineHeight(face) * k * static_cast<float>(lines.size());
  float width = 0;
  for (const Line& line : lines) width = std::max(width, line.width);
  // As AddText places them.
  const float top = BlockTop(text, mn, mx, blockH);
  // Placing the widest line covers the narrower ones under each alignment. AddText also rounds the
  // pen's start and the baseline, so glyphs can land up to half a pixel away from this block.
  const float left = LineLeft(text.align, mn, mx, width);
  blockMin = {left, top - blockH};
  blockMax = {left + width, top};
  return true;
}

float UiBuilder::AddGlyphs(Font& font, Font::Face face, const std::string& line, float k, float penX, float baseline,
                           const GlyphPaint& paint) {
  std::uint32_t prev = 0;
  // NextCodepoint moves i past the bytes it reads, which is why the loop has no step of its own. A
  // prev of 0 means no kerning before the first glyph.
  for (std::size_t i = 0; i < line.size();) {
    const std::uint32_t cp = NextCodepoint(line, i);
    if (prev) penX += font.Kern(face, prev, cp) * k;
    const Glyph& g = font.Get(face, cp);
    if (g.visible) {
      AddQuad(penX + g.x0 * k, baseline + g.y0 * k, penX + g.x1 * k, baseline + g.y1 * k, g.u0, g.v0, g.u1, g.v1,
              paint.color, paint.field, UiMode::Glyph, nullptr);
      // A glyph needs no local corner: those slots carry its rim's colour.
      auto& vertices = sharp_.vertices;
      // Rewrites the four vertices AddQuad has just appended, so into_ must point at sharp_ here.
      // The radius slot already holds the paint's field value.
      for (std::size_t v = vertices.size() - 4; v < vertices.size(); ++v) {
        vertices[v].px = paint.rim.r;
        vertices[v].py = paint.rim.g;
        vertices[v].hx = paint.rim.b;
        vertices[v].hy = paint.rimShare;
      }
    }
    penX += g.advance * k;
    prev = cp;
  }
  return penX;
}

void UiBuilder::AddText(const Text& text, Vec2 mn, Vec2 mx, float canvasScale, float alpha, Font& font, bool caret,
                        double seconds) {
  Color c = text.color;
  c.a = Clamp01(c.a * alpha);
  const float px = static_cast<float>(text.fontSize) * canvasScale * std::abs(text.transform().LossyScale().y);
  // Unlike TextBlock, an empty text goes on from here, so that an empty input field can still show
  // its caret.
  if (c.a <= 0 || px <= 0.5f || !font.Loaded()) return;
  const Font::Face face = text.bold ? Font::Bold : Font::Regular;
  const float k = px / static_cast<float>(Font::kBaseSize);
  const std::vector<Line> lines = LayoutLines(font, face, text.text, k, mx.x - mn.x);
  const float outlineField = OutlineField(text);
  const float lineH = font.LineHeight(face) * k;
  // Each line's baseline sits one ascent below its top, rounded to whole
  // pixels so small text stays sharp.
  const float firstTop = BlockTop(text, mn, mx, lineH * static_cast<float>(lines.size()));
  // Both outlive the loops below: after the last pass they hold the end of the last line, where
  // the caret goes.
  float penX = mn.x, baseline = mn.y;
  // Outlined text is laid down twice: every glyph's rim first, then every
  // glyph's fill, so that a rim never covers the letter next to it.
  Color rimColor = text.outline;
  rimColor.a = Clamp01(rimColor.a * alpha);
  // The rim pass keeps the fill's alpha in the vertex colour and passes the rim's as a ratio: a
  // rim of 0.5 over a fill of 0.8 gives 0.625. The floor on the divisor bounds the ratio for
  // nearly transparent text.
  const GlyphPaint rim{
      {rimColor.r, rimColor.g, rimColor.b, c.a}, outlineField, rimColor, rimColor.a / std::max(c.a, 1e-3f)};
  const GlyphPaint fill{c, 0, rimColor, 0};
  const bool outlined = outlineField > 0 && rimColor.a > 0;
  for (const GlyphPaint* paint : {outlined ? &rim : nullptr, &fill}) {
    if (!paint) continue;
    float top = firstTop;
    for (const Line& line : lines) {
      baseline = std::round(top - font.Ascent(face) * k);
      penX =
          AddGlyphs(font, face, line.text, k, std::round(LineLeft(text.align, mn, mx, line.width)), baseline, *paint);
      top -= lineH;
    }
  }
  // Shown for the first half of each 1.06 second cycle.
  if (caret && std::fmod(seconds, 1.06) < 0.53) {
    if (lines.size() == 1 && lines[0].text.empty()) {
      penX = text.align == TextAlign::Left ? mn.x : text.align == TextAlign::Right ? mx.x : (mn.x + mx.x) * 0.5f;
    }
    const float w = std::max(1.0f, std::round(px * 0.08f));
    const float x0 = std::round(penX + px * 0.04f);
    Color cc = c;
    cc.a = Clamp01(text.color.a * alpha);
    AddQuad(x0, baseline + font.Descent(face) * k * 0.6f, x0 + w, baseline + font.Ascent(face) * k * 0.85f, 0, 0, 0, 0,
            cc, 0, UiMode::Shape, nullptr);
  }
}

void UiBuilder::AddFocusRing(Vec2 mn, Vec2 mx, float width) {
  // A white band between two black ones, just outside the control: whatever
  // lies inside and outside, light or dark, one band stands out from it by
  // far more than 3:1, and the white one from its black edges by 21:1.
  // Whole pixels, so no band is smoothed into its neighbours.
  const float w = std::round(width), edge = std::max(1.0f, std::round(width / 2));
  mn = {std::floor(mn.x), std::floor(mn.y)};
  mx = {std::ceil(mx.x), std::ceil(mx.y)};
  const Color dark{0, 0, 0, 1}, light{1, 1, 1, 1};
  // Distances outward from the rectangle, starting one pixel off it. A width of 3 gives w = 3 and
  // edge = 2, so the bands span 1 to 3, 3 to 6 and 6 to 8.
  const struct {
    float in, out;
    Color color;
  } bands[] = {{1, 1 + edge, dark}, {1 + edge, 1 + edge + w, light}, {1 + edge + w, 1 + 2 * edge + w, dark}};
  // Four strips make a band: top and bottom run the full width, while left and right fill only the
  // height between them, so no corner is drawn twice.
  for (const auto& band : bands) {
    const float x0 = mn.x - band.out, x1 = mx.x + band.out, y0 = mn.y - band.out, y1 = mx.y + band.out;
    const float ix0 = mn.x - band.in, ix1 = mx.x + band.in, iy0 = mn.y - band.in, iy1 = mx.y + band.in;
    AddQuad(x0, iy1, x1, y1, 0, 0, 0, 0, band.color, 0, UiMode::Shape, nullptr);
    AddQuad(x0, y0, x1, iy0, 0, 0, 0, 0, band.color, 0, UiMode::Shape, nullptr);
    AddQuad(x0, iy0, ix0, iy1, 0, 0, 0, 0, band.color, 0, UiMode::Shape, nullptr);
    AddQuad(ix1, iy0, x1, iy1, 0, 0, 0, 0, band.color, 0, UiMode::Shape, nullptr);
  }
}

void UiBuilder::Build(Engine& engine, Font* font, double seconds) {
  // Read before layout, so that an atlas restart during BuildOnce shows as a changed number. Quads
  // already written would then hold stale texture coordinates. Running it again is possible
  // because BuildOnce clears what it fills.
  const std::uint32_t generation = font ? font->Generation() : 0;
  BuildOnce(engine, font, seconds);
  // A full atlas started over halfway: the glyphs laid out before are gone.
  if (font && font->Generation() != generation) BuildOnce(engine, font, seconds);
}

void UiBuilder::BuildOnce(Engine& engine, Font* font, double seconds) {
  for (Layer* l : {&sharp_, &soft_}) {
    l->vertices.clear();
    l->draws.clear();
  }
  into_ = &sharp_;
  canvases_.clear();
  for (GameObject* r : engine.Roots())
    if (!r->IsTemplate() && r->ActiveSelf() && r->GetComponent<Canvas>()) canvases_.push_back(r);
  // Stable, so canvases with equal sortOrder keep the order of Roots(). The filter above ensures
  // that each entry has a Canvas to dereference.
  std::stable_sort(canvases_.begin(), canvases_.end(), [](GameObject* a, GameObject* b) {
    return a->GetComponent<Canvas>()->sortOrder < b->GetComponent<Canvas>()->sortOrder;
  });
  const Screen& screen = engine.GetScreen();
  InputField* focused = engine.FocusedInputField();
  // Null when no active field has the focus; AddElements compares it with real texts, so null
  // matches none.
  const Text* caretText = focused && focused->IsActiveAndEnabled() ? focused->textComponent.Get() : nullptr;
  for (GameObject* root : canvases_) {
    float scale = 1;
    if (auto* scaler = root->GetComponent<CanvasScaler>())
      scale = scaler->ScaleFactor(static_cast<float>(screen.width), static_cast<float>(screen.height));
    Walk(*root, [&](GameObject& o) { AddElements(o, scale, font, caretText, seconds); });
    Vec2 mn, mx;
    // The ring follows its own canvas's elements, so it lies over them but under canvases sorted
    // later.
    GameObject* focus = engine.KeyFocus();
    if (focus && focus->transform().IsChildOf(root->transform()) && engine.KeyFocusRing(mn, mx))
      // At least 3 pixels of white on a phone's 540 by 960, wider with the
      // screen.
      AddFocusRing(mn, mx, std::max(3.0f, scale * 6));
  }
  Join();
}

void UiBuilder::AddElements(GameObject& o, float scale, Font* font, const Text* caretText, double seconds) {
  for (const auto& comp : o.Components()) {
    auto* e = dynamic_cast<UiElement*>(comp.get());
    if (!e || !e->enabled) continue;
    Vec2 mn, mx;
    // An element without a screen rectangle adds nothing. Walk has checked the object's activity,
    // but the component's own enabled flag is tested here.
    if (!e->ScreenRect(mn, mx)) continue;
    const float alpha = e->GroupAlpha();
    if (auto* image = dynamic_cast<Image*>(e)) {
      AddImage(*image, mn, mx, alpha);
    } else if (auto* text = dynamic_cast<Text*>(e)) {
      if (font) AddText(*text, mn, mx, scale, alpha, *font, text == caretText, seconds);
    }
  }
}

}  // namespace platform::gles
