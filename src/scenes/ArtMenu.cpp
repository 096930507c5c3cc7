/*
 * Paints the menu's icons and pictures from geometric shapes. A shape is a function giving the
 * signed distance from a point to its edge, negative inside; Painter turns that into coverage for
 * a pixel and blends the colour into a float buffer, so later shapes lie over earlier ones. Its
 * Sprite method then converts the buffer to 8-bit pixels. The public functions pass a paint
 * routine to Kept, which hands back the picture if someone still holds it and otherwise makes a
 * new one.
 */
#include "scenes/ArtMenu.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace scenes {

using platform::Color;
using platform::Vec2;

namespace {

// A small vector painter: shapes are signed distance functions in pixels
// (y down, as the sprite's rows run), filled with one pixel of smoothing.
class Painter {
 public:
  using Distance = std::function<float(Vec2)>;

  Painter(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0.0f) {}

  // Paints `c` where `d` is inside, over what is there.
  void Fill(const Distance& d, Color c) {
    // Source-over blending on premultiplied values. White at alpha 0.5 over a bare pixel stores
    // 0.5 in all four channels; Sprite later divides the colour by alpha and gets full white back,
    // with an alpha byte of 128.
    Each(d, [&](float* p, float cover) {
      const float a = c.a * cover;
      p[0] = c.r * a + p[0] * (1 - a);
      p[1] = c.g * a + p[1] * (1 - a);
      p[2] = c.b * a + p[2] * (1 - a);
      p[3] = a + p[3] * (1 - a);
    });
  }
  // Clears what is there where `d` is inside.
  void Erase(const Distance& d) {
    // Scaling colour and alpha alike keeps their ratio, so a partly erased edge pixel keeps its
    // hue and only loses opacity.
    Each(d, [](float* p, float cover) {
      for (int k = 0; k < 4; ++k) p[k] *= 1 - cover;
    });
  }

  platform::SpritePtr Sprite(const std::string& name) const {
    auto s = std::make_shared<platform::Sprite>();
    s->name = name;
    s->width = w_;
    s->height = h_;
    s->pixels.resize(px_.size());
    for (std::size_t i = 0; i < px_.size(); i += 4) {
      const float a = px_[i + 3];
      for (int k = 0; k < 3; ++k) {
        // Straight alpha; a bare pixel keeps white so filtering leaves no dark fringe.
        const float v = a > 1e-4f ? px_[i + k] / a : 1.0f;
        s->pixels[i + k] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
      }
      s->pixels[i + 3] = static_cast<std::uint8_t>(std::lround(std::clamp(a, 0.0f, 1.0f) * 255));
    }
    return s;
  }

 private:
  template <class F>
  void Each(const Distance& d, F&& f) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        // Sampled at the pixel's centre, hence the half. The skip below relies on this value: at
        // distance 5 it adds 4 and the loop's own step makes 5, so the farthest pixel passed over
        // is still at least 1 away, beyond the 0.5 where coverage begins.
        const float dist = d({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f});
        // An edge running through the centre (distance 0) covers half the pixel; -0.5 or less
        // covers it whole, 0.5 or more not at all.
        const float cover = std::clamp(0.5f - dist, 0.0f, 1.0f);
        if (cover > 0)
          f(&px_[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)) * 4],
            cover);
        // Every shape's distance changes by at most a pixel a pixel, so the
        // next pixels that far along the row are all outside: step over them
        // (a few evaluations a row instead of one per pixel).
        else if (dist > 1.6f)
          x += static_cast<int>(dist - 0.6f);
      }
  }
  int w_, h_;
  std::vector<float> px_;  // premultiplied
};

Painter::Distance Circle(Vec2 c, float r) {
  return [=](Vec2 p) { return glm::length(p - c) - r; };
}
// `half` is the full half-size, rounding included: with half 140 and r 38 the straight part of a
// side ends 102 from the centre. The first term measures from the corner circle's centre outside
// that inner box, the second gives the negative depth within it. With r 0 the corners are sharp.
Painter::Distance RoundBox(Vec2 c, Vec2 half, float r) {
  return [=](Vec2 p) {
    const Vec2 q = glm::abs(p - c) - half + r;
    return glm::length(glm::max(q, Vec2(0))) + std::min(std::max(q.x, q.y), 0.0f) - r;
  };
}
// Clamping t to the segment is what rounds the ends. The two points must differ, or the division
// is zero by zero.
Painter::Distance Capsule(Vec2 a, Vec2 b, float r) {
  return [=](Vec2 p) {
    const Vec2 pa = p - a, ba = b - a;
    const float t = std::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
    return glm::length(pa - ba * t) - r;
  };
}
Painter::Distance Ellipse(Vec2 c, Vec2 radii, float degrees) {
  const float a = degrees * 3.14159265f / 180.0f, cs = std::cos(a), sn = std::sin(a);
  return [=](Vec2 p) {
    const Vec2 d = p - c;
    const Vec2 q{(d.x * cs + d.y * sn) / radii.x, (-d.x * sn + d.y * cs) / radii.y};
    // Not the exact distance. Scaling by the smaller radius keeps it from changing by more than a
    // pixel per pixel, which the skip in Each needs: with radii 33 and 24, a point 33 pixels
    // beyond the long end reads as 24, so the skip falls short rather than jumping over the shape.
    return (glm::length(q) - 1) * std::min(radii.x, radii.y);
  };
}
Painter::Distance Triangle(Vec2 a, Vec2 b, Vec2 c) {
  // The largest distance outside the three edges: exact inside, close enough
  // outside for one pixel of smoothing.
  return [=](Vec2 p) {
    auto outside = [&p](Vec2 u, Vec2 v, Vec2 opposite) {
      const Vec2 e = v - u;
      Vec2 n = glm::normalize(Vec2(e.y, -e.x));
      // Turns the normal away from the third corner, so the corners may be given in either winding
      // order.
      if (glm::dot(opposite - u, n) > 0) n = -n;
      return glm::dot(p - u, n);
    };
    return std::max({outside(a, b, c), outside(b, c, a), outside(c, a, b)});
  };
}
Painter::Distance Outline(Painter::Distance d, float width) {
  // Folds the distance about the edge, so the stroke lies half inside and half outside the shape.
  return [=](Vec2 p) { return std::abs(d(p)) - width * 0.5f; };
}
Painter::Distance Inside(Painter::Distance a, Painter::Distance b) {
  // The larger distance is negative only where both are, which gives the intersection.
  return [=](Vec2 p) { return std::max(a(p), b(p)); };
}

// An arrow from `from` to `to`: a shaft and a triangular head.
void Arrow(Painter& p, Vec2 from, Vec2 to, float width, Color c) {
  const Vec2 dir = glm::normalize(to - from), side{-dir.y, dir.x};
  const float head = width * 3.2f;
  // The shaft stops short of the tip so that its round end is hidden under the head. At width 12
  // the head is 38.4 long and the shaft's axis ends 30.7 from the tip, so an arrow has to be
  // longer than that.
  p.Fill(Capsule(from, to - dir * head * 0.8f, width * 0.5f), c);
  p.Fill(Triangle(to, to - dir * head + side * head * 0.75f, to - dir * head - side * head * 0.75f), c);
}

const Color kWhite{1, 1, 1, 1};
const Color kBlack{0.04f, 0.04f, 0.08f, 1};  // the symbols' rim

void Phone(Painter& p) {
  p.Fill(RoundBox({160, 280}, {140, 262}, 38), {0.09f, 0.10f, 0.19f, 1});
  // The stroke of 6 is centred on a box 3 smaller than the body, so its outer side meets the
  // body's edge: 137 + 3 = 140.
  p.Fill(Outline(RoundBox({160, 280}, {137, 259}, 35), 6), {0.82f, 0.86f, 1, 1});
  p.Fill(Capsule({134, 40}, {186, 40}, 4), {0.82f, 0.86f, 1, 0.8f});
  p.Fill(RoundBox({160, 288}, {116, 220}, 12), {0.15f, 0.19f, 0.34f, 1});
}

Painter::Distance Screen() { return RoundBox({160, 288}, {116, 220}, 12); }

// The menu's pictures are painted when first drawn and kept only while a
// scene holds them: a run does not carry them, nor their textures, and the
// menu paints the ones it shows again when it comes back.
using Paint = platform::SpritePtr (*)();

// The slot holds only a weak reference, so the picture is freed with its last outside holder and
// the next call makes it again. `paint` is a plain function pointer: a routine passed here cannot
// capture anything and must set up its own colours.
platform::SpritePtr Kept(std::weak_ptr<const platform::Sprite>& slot, const char* name, Paint paint) {
  if (platform::SpritePtr s = slot.lock()) return s;
  platform::SpritePtr s = platform::Sprite::Painted(name, paint);
  slot = s;
  return s;
}

}  // namespace

platform::SpritePtr MakeMusicIcon(bool on) {
  static std::weak_ptr<const platform::Sprite> kept[2];
  // Indexed by `on`: the struck-through picture comes first, in step with `kept` and the names
  // below.
  static const Paint paint[2] = {[] {
                                   Painter p(256, 256);
                                   const Color faded{1, 1, 1, 0.5f};
                                   p.Fill(Ellipse({84, 190}, {33, 24}, -22), faded);
                                   p.Fill(Ellipse({184, 170}, {33, 24}, -22), faded);
                                   p.Fill(Capsule({113, 182}, {113, 66}, 9), faded);
                                   p.Fill(Capsule({213, 162}, {213, 46}, 9), faded);
                                   p.Fill(Capsule({113, 68}, {213, 48}, 15), faded);
                                   // The stroke cuts a gap through the notes so it reads on any colour.
                                   p.Erase(Capsule({36, 36}, {220, 220}, 24));
                                   // The erased band has radius 24 and this stroke 11, which
                                   // leaves a clear gap of 13 pixels on either side.
                                   p.Fill(Capsule({36, 36}, {220, 220}, 11), kWhite);
                                   return p.Sprite("music off");
                                 },
                                 [] {
                                   Painter p(256, 256);
                                   p.Fill(Ellipse({84, 190}, {33, 24}, -22), kWhite);
                                   p.Fill(Ellipse({184, 170}, {33, 24}, -22), kWhite);
                                   p.Fill(Capsule({113, 182}, {113, 66}, 9), kWhite);
                                   p.Fill(Capsule({213, 162}, {213, 46}, 9), kWhite);
                                   p.Fill(Capsule({113, 68}, {213, 48}, 15), kWhite);
                                   return p.Sprite("music on");
                                 }};
  return Kept(kept[on ? 1 : 0], on ? "music on" : "music off", paint[on ? 1 : 0]);
}

platform::SpritePtr MakeControlPicture(int scheme) {
  static std::weak_ptr<const platform::Sprite> kept[2];
  const Paint zones = [] {
    Painter p(320, 560);
    Phone(p);
    // Translucent, so the zones must not overlap or the shared strip would be painted twice. They
    // span x 44 to 124, 124 to 196 and 196 to 276, exactly the screen's width. Their half-height
    // of 230 exceeds the screen's 220, so Inside lets the screen's rounded outline shape the ends.
    const Color turn{0.27f, 0.47f, 0.98f, 0.55f}, flip{0.98f, 0.56f, 0.22f, 0.55f};
    // The thirds of the screen, as the game divides it.
    p.Fill(Inside(Screen(), RoundBox({84, 288}, {40, 230}, 0)), turn);
    p.Fill(Inside(Screen(), RoundBox({236, 288}, {40, 230}, 0)), turn);
    p.Fill(Inside(Screen(), RoundBox({160, 288}, {36, 230}, 0)), flip);
    for (float x : {122.0f, 198.0f})
      for (int dash = 0; dash < 17; ++dash) {
        // With its round ends a dash is 16 long, leaving gaps of 10. The last one ends at 494 + 12
        // + 2 = 508, the screen's bottom edge.
        const float y = 78.0f + 26.0f * static_cast<float>(dash);  // 78 to 494
        p.Fill(Capsule({x, y}, {x, y + 12}, 2), {1, 1, 1, 0.55f});
      }
    Arrow(p, {104, 288}, {60, 288}, 12, kWhite);
    Arrow(p, {216, 288}, {260, 288}, 12, kWhite);
    // This shaft and the next overlap between y 276 and 300, so the two read as one double-headed
    // arrow.
    Arrow(p, {160, 300}, {160, 226}, 12, kWhite);
    Arrow(p, {160, 276}, {160, 350}, 12, kWhite);
    // A fingertip on each zone.
    for (float x : {84.0f, 160.0f, 236.0f}) p.Fill(Outline(Circle({x, 420}, 20), 5), {1, 1, 1, 0.85f});
    return p.Sprite("controls zones");
  };
  const Paint swipes = [] {
    Painter p(320, 560);
    Phone(p);
    const Color turn{0.62f, 0.78f, 1, 1}, flip{1, 0.72f, 0.36f, 1};
    Arrow(p, {130, 340}, {58, 340}, 12, turn);
    Arrow(p, {190, 340}, {262, 340}, 12, turn);
    Arrow(p, {160, 308}, {160, 150}, 12, flip);
    // The fingertip comes after the arrows so that its ring lies over their shafts, which start
    // about 30 pixels from its centre.
    p.Fill(Circle({160, 340}, 20), {1, 1, 1, 0.95f});
    p.Fill(Outline(Circle({160, 340}, 34), 4), {1, 1, 1, 0.6f});
    return p.Sprite("controls swipes");
  };
  // A scheme other than 0 gets the swipes.
  return scheme == 0 ? Kept(kept[0], "controls zones", zones) : Kept(kept[1], "controls swipes", swipes);
}

platform::SpritePtr MakeChevron(bool left) {
  static std::weak_ptr<const platform::Sprite> kept[2];
  static const Paint paint[2] = {[] {
                                   Painter p(128, 128);
                                   p.Fill(Capsule({50, 24}, {90, 64}, 11), kWhite);
                                   p.Fill(Capsule({90, 64}, {50, 104}, 11), kWhite);
                                   return p.Sprite("chevron right");
                                 },
                                 [] {
                                   Painter p(128, 128);
                                   // The right chevron mirrored about x = 64: 50 becomes 78 and 90
                                   // becomes 38.
                                   p.Fill(Capsule({78, 24}, {38, 64}, 11), kWhite);
                                   p.Fill(Capsule({38, 64}, {78, 104}, 11), kWhite);
                                   return p.Sprite("chevron left");
                                 }};
  return Kept(kept[left ? 1 : 0], left ? "chevron left" : "chevron right", paint[left ? 1 : 0]);
}

platform::SpritePtr MakeSymbolSprite(int primary) {
  static std::weak_ptr<const platform::Sprite> kept[3];
  static const char* const names[3] = {"symbol dot", "symbol triangle", "symbol bar"};
  static const Paint paint[3] = {[] {
                                   Painter p(64, 64);
                                   // The rim is what the smaller white shape leaves showing of the
                                   // black one, here 17 - 12 = 5 pixels.
                                   p.Fill(Circle({32, 32}, 17), kBlack);
                                   p.Fill(Circle({32, 32}, 12), kWhite);
                                   return p.Sprite("symbol dot");
                                 },
                                 [] {
                                   Painter p(64, 64);
                                   p.Fill(Triangle({32, 6}, {60, 54}, {4, 54}), kBlack);
                                   p.Fill(Triangle({32, 17}, {51, 49}, {13, 49}), kWhite);
                                   return p.Sprite("symbol triangle");
                                 },
                                 [] {
                                   Painter p(64, 64);
                                   p.Fill(RoundBox({32, 32}, {29, 10}, 3), kBlack);
                                   p.Fill(RoundBox({32, 32}, {24, 5}, 1), kWhite);
                                   return p.Sprite("symbol bar");
                                 }};
  // Out-of-range values take the nearest symbol: -1 gives the dot, 7 the bar. The slots, names and
  // painters share this index and must stay in the same order.
  const auto i = static_cast<std::size_t>(std::clamp(primary, 0, 2));
  return Kept(kept[i], names[i], paint[i]);
}

platform::SpritePtr MakeLockIcon() {
  static std::weak_ptr<const platform::Sprite> kept;
  return Kept(kept, "lock", [] {
    Painter p(96, 96);
    // The shackle, then the body over its feet, then the keyhole cut out.
    p.Fill(Outline(Inside(RoundBox({48, 36}, {20, 24}, 20), [](Vec2 q) { return q.y - 46; }), 9), kWhite);
    // Has to follow the shackle: cutting that shape at y 46 gives its outline a bottom stroke from
    // 41.5 to 50.5, which the body, starting at y 40, covers.
    p.Fill(RoundBox({48, 64}, {30, 24}, 7), kWhite);
    // The circle reaches down to y 65 and the slot starts at 61, so the two cuts join into one
    // hole.
    p.Erase(Circle({48, 58}, 7));
    p.Erase(RoundBox({48, 70}, {3, 9}, 2));
    return p.Sprite("lock");
  });
}

}  // namespace scenes
