#include "platform/gles/GlyphField.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>

namespace platform::gles {

namespace {

// stb's arithmetic is C's: its square roots, powers and cosines work in
// double precision and are rounded to float afterwards. Each step below
// keeps the same types and the same order of operations, so that a byte
// never differs.
float Sqrt(float v) { return static_cast<float>(std::sqrt(static_cast<double>(v))); }

float CubeRoot(float x) {
  const double third = static_cast<double>(1.0f / 3.0f);
  return x < 0 ? -static_cast<float>(std::pow(static_cast<double>(-x), third))
               : static_cast<float>(std::pow(static_cast<double>(x), third));
}

// x^3 + a x^2 + b x + c = 0; the real roots into r, their count returned.
int SolveCubic(float a, float b, float c, float* r) {
  const float s = -a / 3;
  const float p = b - a * a / 3;
  const float q = a * (2 * a * a - 9 * b) / 27 + c;
  const float p3 = p * p * p;
  const float d = q * q + 4 * p3 / 27;
  if (d >= 0) {
    const float z = Sqrt(d);
    float u = (-q + z) / 2;
    float v = (-q - z) / 2;
    u = CubeRoot(u);
    v = CubeRoot(v);
    r[0] = s + u + v;
    return 1;
  }
  const float u = Sqrt(-p / 3);
  const float v =
      static_cast<float>(std::acos(-std::sqrt(static_cast<double>(-27 / p3)) * static_cast<double>(q) / 2)) / 3;
  const auto m = static_cast<float>(std::cos(static_cast<double>(v)));
  const float n = static_cast<float>(std::cos(static_cast<double>(v) - 3.141592 / 2)) * 1.732050808f;
  r[0] = s + u * 2 * m;
  r[1] = s - u * (m + n);
  r[2] = s - u * (m - n);
  return 3;
}

// An edge of the outline in pixel space (y down), for distances. A line runs
// from (x0, y0) to (x1, y1); a curve from (x0, y0) through the control point
// (x1, y1) to (x2, y2). `pre` is stb's precomputed factor of the edge.
struct Edge {
  bool curve = false;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0, pre = 0;
  float left = 0, top = 0, right = 0, bottom = 0;  // the box of its points
};

// What an edge that crosses a row adds to the winding of a pixel of the row
// (stb casts a ray from the far left to the pixel's centre, in glyph units).
// The pixel counts the crossings at its left: `minX` is the edge's own
// condition on the pixel, `at` where a line crosses; a curve's hit lies at
// ((q0 - x) + a) + b along the ray, stb's sum in stb's order.
struct Crossing {
  bool curve = false;
  float minX = 0;
  float at = 0;
  int delta = 0;
  int hits = 0;
  float q0 = 0, a[2] = {0, 0}, b[2] = {0, 0};
  int sides[2] = {0, 0};
};

bool LineCrosses(int x0, int y0, int x1, int y1, float y, float minX, Crossing& c) {
  if (!(y > static_cast<float>(std::min(y0, y1)) && y < static_cast<float>(std::max(y0, y1)))) return false;
  c.curve = false;
  c.minX = std::max(minX, static_cast<float>(std::min(x0, x1)));
  c.at =
      (y - static_cast<float>(y0)) / static_cast<float>(y1 - y0) * static_cast<float>(x1 - x0) + static_cast<float>(x0);
  c.delta = y0 < y1 ? 1 : -1;
  return true;
}

// stb's stbtt__ray_intersect_bezier for the ray (1, 0) from (x, y): every
// part that does not depend on x, which enters only as the ray's origin.
bool CurveCrosses(const float q0[2], const float q1[2], const float q2[2], float y, float minX, Crossing& c) {
  const float ray[2] = {1, 0};
  const float q0perp = q0[1] * ray[0] - q0[0] * ray[1];
  const float q1perp = q1[1] * ray[0] - q1[0] * ray[1];
  const float q2perp = q2[1] * ray[0] - q2[0] * ray[1];
  const float roperp = y * ray[0];  // less x * ray[1], which is a zero
  const float a = q0perp - 2 * q1perp + q2perp;
  const float b = q1perp - q0perp;
  const float cc = q0perp - roperp;
  float s0 = 0, s1 = 0;
  int num = 0;
  if (a != 0.0f) {
    const float discr = b * b - a * cc;
    if (discr > 0.0f) {
      const float rcpna = -1 / a;
      const float d = Sqrt(discr);
      s0 = (b + d) * rcpna;
      s1 = (b - d) * rcpna;
      if (s0 >= 0.0f && s0 <= 1.0f) num = 1;
      if (d > 0.0f && s1 >= 0.0f && s1 <= 1.0f) {
        if (num == 0) s0 = s1;
        ++num;
      }
    }
  } else {
    s0 = cc / (-2 * b);
    if (s0 >= 0.0f && s0 <= 1.0f) num = 1;
  }
  if (num == 0) return false;
  const float rcpLen2 = 1 / (ray[0] * ray[0] + ray[1] * ray[1]);
  const float rx = ray[0] * rcpLen2, ry = ray[1] * rcpLen2;
  const float q0d = q0[0] * rx + q0[1] * ry;
  const float q1d = q1[0] * rx + q1[1] * ry;
  const float q2d = q2[0] * rx + q2[1] * ry;
  const float q10d = q1d - q0d, q20d = q2d - q0d;
  c.curve = true;
  c.minX = minX;
  c.q0 = q0d;
  c.hits = num;
  const float s[2] = {s0, s1};
  for (int k = 0; k < num; ++k) {
    c.a[k] = s[k] * (2.0f - 2.0f * s[k]) * q10d;
    c.b[k] = s[k] * s[k] * q20d;
    c.sides[k] = a * s[k] + b < 0 ? -1 : 1;
  }
  return true;
}

// One row's crossings, in stb's order of the outline's vertices.
void RowCrossings(const stbtt_vertex* v, int n, float y, std::vector<Crossing>& out) {
  out.clear();
  // Make sure y never passes through a vertex of the shape.
  const float frac = std::fmod(y, 1.0f);
  if (frac < 0.01f)
    y += 0.01f;
  else if (frac > 0.99f)
    y -= 0.01f;
  Crossing c;
  for (int i = 0; i < n; ++i) {
    if (v[i].type == STBTT_vline) {
      if (LineCrosses(v[i - 1].x, v[i - 1].y, v[i].x, v[i].y, y, -1e30f, c)) out.push_back(c);
    } else if (v[i].type == STBTT_vcurve) {
      const int x0 = v[i - 1].x, y0 = v[i - 1].y, x1 = v[i].cx, y1 = v[i].cy, x2 = v[i].x, y2 = v[i].y;
      const int ax = std::min(x0, std::min(x1, x2)), ay = std::min(y0, std::min(y1, y2));
      const int by = std::max(y0, std::max(y1, y2));
      if (!(y > static_cast<float>(ay) && y < static_cast<float>(by))) continue;
      const float q0[2] = {static_cast<float>(x0), static_cast<float>(y0)};
      const float q1[2] = {static_cast<float>(x1), static_cast<float>(y1)};
      const float q2[2] = {static_cast<float>(x2), static_cast<float>(y2)};
      const bool flat = (q0[0] == q1[0] && q0[1] == q1[1]) || (q1[0] == q2[0] && q1[1] == q2[1]);
      const bool crosses = flat ? LineCrosses(x0, y0, x2, y2, y, static_cast<float>(ax), c)
                                : CurveCrosses(q0, q1, q2, y, static_cast<float>(ax), c);
      if (crosses) out.push_back(c);
    }
  }
}

int Winding(const std::vector<Crossing>& row, float x) {
  int winding = 0;
  const float rod = x;  // the ray's origin along the ray: x * 1 + y * 0
  for (const Crossing& c : row) {
    if (!(x > c.minX)) continue;
    if (!c.curve) {
      if (c.at < x) winding += c.delta;
      continue;
    }
    const float q0rd = c.q0 - rod;
    for (int k = 0; k < c.hits; ++k)
      if (q0rd + c.a[k] + c.b[k] < 0) winding += c.sides[k];
  }
  return winding;
}

// stb's distance from (sx, sy) to a line, taken into `best` when nearer.
void NearerLine(const Edge& e, float sx, float sy, float& best) {
  const float x0 = e.x0, y0 = e.y0, x1 = e.x1, y1 = e.y1;
  const float dist2 = (x0 - sx) * (x0 - sx) + (y0 - sy) * (y0 - sy);
  if (dist2 < best * best) best = Sqrt(dist2);
  const float dist = std::fabs((x1 - x0) * (y0 - sy) - (y1 - y0) * (x0 - sx)) * e.pre;
  if (dist < best) {
    const float dx = x1 - x0, dy = y1 - y0;
    const float px = x0 - sx, py = y0 - sy;
    const float t = -(px * dx + py * dy) / (dx * dx + dy * dy);
    if (t >= 0.0f && t <= 1.0f) best = dist;
  }
}

// The parameters along a curve where (sx, sy) may be nearest: stb's roots of
// the derivative of the squared distance, their count returned.
int CurveRoots(const Edge& e, float sx, float sy, float res[3]) {
  const float x0 = e.x0, y0 = e.y0, x1 = e.x1, y1 = e.y1, x2 = e.x2, y2 = e.y2;
  const float ax = x1 - x0, ay = y1 - y0;
  const float bx = x0 - 2 * x1 + x2, by = y0 - 2 * y1 + y2;
  const float mx = x0 - sx, my = y0 - sy;
  const float aInv = e.pre;
  if (aInv != 0.0f) {
    const float b = 3 * (ax * bx + ay * by) * aInv;
    const float c = (2 * (ax * ax + ay * ay) + (mx * bx + my * by)) * aInv;
    const float d = (mx * ax + my * ay) * aInv;
    return SolveCubic(b, c, d, res);
  }
  // Second degree: the quadratic formula.
  const float a = 3 * (ax * bx + ay * by);
  const float b = 2 * (ax * ax + ay * ay) + (mx * bx + my * by);
  const float c = mx * ax + my * ay;
  if (a == 0.0f) {  // first degree
    if (b == 0.0f) return 0;
    res[0] = -c / b;
    return 1;
  }
  const float discriminant = b * b - 4 * a * c;
  if (discriminant < 0) return 0;
  const float root = Sqrt(discriminant);
  res[0] = (-b - root) / (2 * a);
  res[1] = (-b + root) / (2 * a);
  return 2;
}

// stb's distance from (sx, sy) to a curve, taken into `best` when nearer.
void NearerCurve(const Edge& e, float sx, float sy, float& best) {
  const float x0 = e.x0, y0 = e.y0, x1 = e.x1, y1 = e.y1, x2 = e.x2, y2 = e.y2;
  float res[3] = {0.f, 0.f, 0.f};
  const int num = CurveRoots(e, sx, sy, res);
  float dist2 = (x0 - sx) * (x0 - sx) + (y0 - sy) * (y0 - sy);
  if (dist2 < best * best) best = Sqrt(dist2);
  for (int k = 0; k < num; ++k) {
    if (!(res[k] >= 0.0f && res[k] <= 1.0f)) continue;
    const float t = res[k], it = 1.0f - t;
    const float px = it * it * x0 + 2 * t * it * x1 + t * t * x2;
    const float py = it * it * y0 + 2 * t * it * y1 + t * t * y2;
    dist2 = (px - sx) * (px - sx) + (py - sy) * (py - sy);
    if (dist2 < best * best) best = Sqrt(dist2);
  }
}

// The distance from (sx, sy) to the nearest of `near`, or `reach` when none
// is nearer.
float Nearest(const std::vector<const Edge*>& near, float sx, float sy, float reach) {
  float best = reach;
  for (const Edge* e : near) {
    // An edge lies inside the box of its points: one whose box is farther
    // than the nearest so far cannot be nearer.
    if (!(sx > e->left - best && sx < e->right + best && sy > e->top - best && sy < e->bottom + best)) continue;
    if (e->curve)
      NearerCurve(*e, sx, sy, best);
    else
      NearerLine(*e, sx, sy, best);
  }
  return best;
}

// A line of the outline from vertex v back to the one before it.
Edge Line(const stbtt_vertex& v, const stbtt_vertex& prev, float scaleX, float scaleY) {
  Edge e;
  const float ax = v.x * scaleX, ay = v.y * scaleY;
  const float bx = prev.x * scaleX, by = prev.y * scaleY;
  const float dist = Sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
  e.pre = dist == 0 ? 0.0f : 1.0f / dist;
  e.x0 = ax;
  e.y0 = ay;
  e.x1 = prev.x * scaleX;
  e.y1 = prev.y * scaleY;
  e.left = std::min(e.x0, e.x1);
  e.right = std::max(e.x0, e.x1);
  e.top = std::min(e.y0, e.y1);
  e.bottom = std::max(e.y0, e.y1);
  return e;
}

// A curve of the outline from vertex v, through its control point, back to
// the vertex before it.
Edge Curve(const stbtt_vertex& v, const stbtt_vertex& prev, float scaleX, float scaleY) {
  Edge e;
  const float x2 = prev.x * scaleX, y2 = prev.y * scaleY;
  const float x1 = v.cx * scaleX, y1 = v.cy * scaleY;
  const float x0 = v.x * scaleX, y0 = v.y * scaleY;
  const float bx = x0 - 2 * x1 + x2, by = y0 - 2 * y1 + y2;
  const float len2 = bx * bx + by * by;
  e.pre = len2 != 0.0f ? 1.0f / (bx * bx + by * by) : 0.0f;
  e.curve = true;
  e.x0 = x0;
  e.y0 = y0;
  e.x1 = x1;
  e.y1 = y1;
  e.x2 = prev.x * scaleX;
  e.y2 = prev.y * scaleY;
  e.left = std::min(std::min(e.x0, e.x1), e.x2);
  e.top = std::min(std::min(e.y0, e.y1), e.y2);
  e.right = std::max(std::max(e.x0, e.x1), e.x2);
  e.bottom = std::max(std::max(e.y0, e.y1), e.y2);
  return e;
}

// The outline's edges that stb measures distances to, in its order.
std::vector<Edge> Edges(const stbtt_vertex* v, int n, float scaleX, float scaleY) {
  std::vector<Edge> edges;
  edges.reserve(static_cast<std::size_t>(std::max(n, 0)));
  // The first vertex starts a contour: neither a line nor a curve ends there.
  for (int i = 1; i < n; ++i) {
    if (v[i].type == STBTT_vline) {
      // stb measures nothing against a line of no length.
      if (const Edge e = Line(v[i], v[i - 1], scaleX, scaleY); e.pre != 0.0f) edges.push_back(e);
    } else if (v[i].type == STBTT_vcurve) {
      edges.push_back(Curve(v[i], v[i - 1], scaleX, scaleY));
    }
  }
  return edges;
}

}  // namespace

bool MakeGlyphField(const stbtt_fontinfo& font, float scale, int glyph, int padding, unsigned char onEdge,
                    float perPixel, GlyphField& out) {
  out = GlyphField{};
  if (scale == 0 || perPixel <= 0) return false;
  int ix0 = 0, iy0 = 0, ix1 = 0, iy1 = 0;
  stbtt_GetGlyphBitmapBoxSubpixel(&font, glyph, scale, scale, 0.0f, 0.0f, &ix0, &iy0, &ix1, &iy1);
  if (ix0 == ix1 || iy0 == iy1) return false;
  ix0 -= padding;
  iy0 -= padding;
  ix1 += padding;
  iy1 += padding;
  const int w = ix1 - ix0, h = iy1 - iy0;
  const float scaleX = scale, scaleY = -scale;  // y down, as the bitmap's rows run

  stbtt_vertex* v = nullptr;
  const int n = stbtt_GetGlyphShape(&font, glyph, &v);
  const std::vector<Edge> edges = Edges(v, n, scaleX, scaleY);
  // Beyond this distance every byte is clamped, inside or out: no edge
  // farther away can change one, and the nearest need not be known.
  const float reach = (static_cast<float>(std::max<int>(onEdge, 255 - onEdge)) + 1) / perPixel;
  out.width = w;
  out.height = h;
  out.x = ix0;
  out.y = iy0;
  out.values.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  std::vector<Crossing> crossings;
  std::vector<const Edge*> near;
  for (int y = iy0; y < iy1; ++y) {
    const float sy = static_cast<float>(y) + 0.5f;
    RowCrossings(v, n, sy / scaleY, crossings);
    near.clear();
    for (const Edge& e : edges)
      if (sy > e.top - reach && sy < e.bottom + reach) near.push_back(&e);
    std::uint8_t* row = out.values.data() + static_cast<std::size_t>(y - iy0) * static_cast<std::size_t>(w);
    for (int x = ix0; x < ix1; ++x) {
      const float sx = static_cast<float>(x) + 0.5f;
      float best = Nearest(near, sx, sy, reach);
      if (Winding(crossings, sx / scaleX) == 0) best = -best;  // outside the shape
      const float val = static_cast<float>(onEdge) + perPixel * best;
      row[x - ix0] = static_cast<std::uint8_t>(val < 0 ? 0 : val > 255 ? 255 : val);
    }
  }
  stbtt_FreeShape(&font, v);
  return true;
}

}  // namespace platform::gles
