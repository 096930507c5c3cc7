/*
 * Measures how well a catalogue's colours stay apart for each kind of vision, and turns the worst
 * finding into a line of text. A pair of colours is first put through the same simulated vision,
 * then taken from sRGB to linear light to CIELAB, where DeltaE gives one number. Consider folds
 * these numbers into a running minimum, so a report holds the worst case of each group with its
 * names and vision. CheckPalette fills the report from the catalogue, and PaletteWarning later
 * reads it without needing the catalogue. Nothing is carried over from one call to the next.
 */
#include "scenes/PaletteCheck.h"

#include "scenes/TrackCatalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace scenes {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Undoes the sRGB curve, since light adds up linearly but stored values do not: 0.5 becomes about
// 0.214.
double ToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double ToSrgb(double c) {
  // The vision matrices have negative entries and entries above 1, so their result can leave the
  // range: pure blue under protanopia gives a red of -0.204868, which becomes 0 here.
  c = std::clamp(c, 0.0, 1.0);
  return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

using Matrix = std::array<std::array<double, 3>, 3>;

// Severity 1.0 rows of the paper's table, for linear RGB.
constexpr Matrix kProtanopia{
    {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}};
// Each row sums to 1 within rounding, as in the other two matrices, so white and greys come
// through unchanged. Altering a single entry would tint them.
constexpr Matrix kDeuteranopia{
    {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}};
constexpr Matrix kTritanopia{
    {{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}};

struct Lab {
  double l, a, b;
};

Lab ToLab(const platform::Color& c) {
  const double r = ToLinear(c.r), g = ToLinear(c.g), b = ToLinear(c.b);
  // sRGB primaries, D65 white.
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
  // No divisor here: the white's Y is 1, while X and Z are scaled by their white values so that
  // white gives 1 in all three.
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
  // The straight piece near zero avoids the cube root's endless slope there. Black gives 16/116 on
  // every axis, hence lightness 0 and no colour.
  auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
  const double fx = f(x), fy = f(y), fz = f(z);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double DeltaE(const Lab& p, const Lab& q) {
  const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b);
  const double cMean = (c1 + c2) / 2;
  const double c7 = std::pow(cMean, 7);
  // Stretches the a axis by up to half for near-greys and hardly at all for vivid colours. With
  // two greys c7 is 0, and the constant 25^7 keeps the division defined.
  const double g = 0.5 * (1 - std::sqrt(c7 / (c7 + std::pow(25.0, 7))));
  const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
  const double cp1 = std::hypot(a1, p.b), cp2 = std::hypot(a2, q.b);
  auto hue = [](double b, double a) {
    // A grey has no hue; 0 is a placeholder that the chroma product tests below rely on.
    if (a == 0 && b == 0) return 0.0;
    const double h = std::atan2(b, a) * 180.0 / kPi;
    return h < 0 ? h + 360.0 : h;
  };
  const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
  const double dL = q.l - p.l, dC = cp2 - cp1;
  double dh = 0;
  if (cp1 * cp2 != 0) {
    dh = h2 - h1;
    // Takes the short way round the hue circle: from 350 to 10 the raw -340 becomes 20.
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  // Dividing by 360 instead of 180 takes half the angle while converting it to radians.
  const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(dh * kPi / 360.0);
  const double lMean = (p.l + q.l) / 2, cpMean = (cp1 + cp2) / 2;
  // If either colour is grey its hue is 0, so the plain sum is already the other colour's hue and
  // must not be halved.
  double hMean = h1 + h2;
  if (cp1 * cp2 != 0) {
    if (std::fabs(h1 - h2) <= 180) {
      hMean = (h1 + h2) / 2;
    } else {
      // The mean must lie on the short arc: 350 and 20 give (370 - 360) / 2 = 5, not 185.
      hMean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
  }
  const double rad = kPi / 180.0;
  const double t = 1 - 0.17 * std::cos((hMean - 30) * rad) + 0.24 * std::cos(2 * hMean * rad) +
                   0.32 * std::cos((3 * hMean + 6) * rad) - 0.20 * std::cos((4 * hMean - 63) * rad);
  // A bump centred on hue 275, in the blues; elsewhere it fades, and with it the rt term that
  // couples chroma and hue.
  const double dTheta = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
  const double cp7 = std::pow(cpMean, 7);
  const double rc = 2 * std::sqrt(cp7 / (cp7 + std::pow(25.0, 7)));
  // Lightness steps count in full at a mean of 50 and less towards both ends: at 0 or 100 the
  // divisor is about 1.75.
  const double sl = 1 + 0.015 * std::pow(lMean - 50, 2) / std::sqrt(20 + std::pow(lMean - 50, 2));
  const double sc = 1 + 0.045 * cpMean, sh = 1 + 0.015 * cpMean * t;
  const double rt = -std::sin(2 * dTheta * rad) * rc;
  const double l = dL / sl, c = dC / sc, h = dH / sh;
  return std::sqrt(l * l + c * c + h * h + rt * c * h);
}

struct Named {
  std::string name;
  platform::Color color;
};

// The strict comparison keeps the first of equal results, so on a tie the earlier pair stays, and
// full colour vision, tried first, wins over the others.
void Consider(ClosestPair& best, const Named& x, const Named& y) {
  for (Vision v : kVisions) {
    const float d = Ciede2000(Simulate(v, x.color), Simulate(v, y.color));
    if (d < best.difference) best = {d, x.name, y.name, v};
  }
}

// Names without a recipe code in 0..26 are left out, so the result can be shorter than the
// palette.
std::vector<Named> Targets(const Catalogue& c, std::size_t difficulty) {
  std::vector<Named> out;
  for (const std::string& name : c.palettes[difficulty]) {
    const int code = Catalogue::RecipeCode(name);
    if (code >= 0 && code < 27) out.push_back({name, c.colors[static_cast<std::size_t>(code)].color});
  }
  return out;
}

std::string Figure(float d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(d));
  return buf;
}

}  // namespace

const char* VisionName(Vision v) {
  switch (v) {
    case Vision::Normal: return "full colour vision";
    case Vision::Protanopia: return "protanopia";
    case Vision::Deuteranopia: return "deuteranopia";
    case Vision::Tritanopia: return "tritanopia";
  }
  return "?";
}

platform::Color Simulate(Vision v, const platform::Color& c) {
  // Returned as it is, which spares the colour the rounding and clamping of the round trip.
  if (v == Vision::Normal) return c;
  const Matrix& m = v == Vision::Protanopia ? kProtanopia : v == Vision::Deuteranopia ? kDeuteranopia : kTritanopia;
  const double in[3] = {ToLinear(c.r), ToLinear(c.g), ToLinear(c.b)};
  double out[3];
  for (std::size_t i = 0; i < 3; ++i) out[i] = m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2];
  return {static_cast<float>(ToSrgb(out[0])), static_cast<float>(ToSrgb(out[1])), static_cast<float>(ToSrgb(out[2])),
          c.a};
}

float Lightness(const platform::Color& c) { return static_cast<float>(ToLab(c).l); }

float Ciede2000(const platform::Color& a, const platform::Color& b) {
  return static_cast<float>(DeltaE(ToLab(a), ToLab(b)));
}

double Ciede2000Lab(const std::array<double, 3>& p, const std::array<double, 3>& q) {
  return DeltaE(Lab{p[0], p[1], p[2]}, Lab{q[0], q[1], q[2]});
}

std::vector<int> ReachableMixes(const Catalogue& c, int difficulty) {
  // The undyed ball goes in without the black test, so the list is never empty.
  std::vector<int> out{0};
  const auto allowed = [&](int code) {
    const platform::Color& k = c.colors[static_cast<std::size_t>(code)].color;
    return !(k.r == 0 && k.g == 0 && k.b == 0 && k.a == 1);
  };
  if (difficulty == 0) {
    // The easy rule gives the gate's own colour.
    for (int code : {1, 3, 9})
      if (allowed(code)) out.push_back(code);
    return out;
  }
  // The blending rule caps each count at the difficulty and clears the ball
  // past a sum of difficulty + 1.
  for (int a = 0; a <= difficulty; ++a)
    for (int b = 0; b <= difficulty; ++b)
      for (int k = 0; k <= difficulty; ++k) {
        // The counts are base 3 digits, which stay below 3 because the difficulty is at most 2:
        // two of the first and one of the second give 5. On medium, one of each (13) is dropped,
        // as its sum of 3 exceeds 2.
        const int code = a + 3 * b + 9 * k;
        if (code != 0 && a + b + k <= difficulty + 1 && allowed(code)) out.push_back(code);
      }
  // The innermost loop moves the digit worth 9, so codes arrive out of order, 9 before 3.
  std::sort(out.begin(), out.end());
  return out;
}

namespace {

// The targets of one difficulty against each other and the tube, and the darkest of them.
void CheckTargets(PaletteReport& r, std::size_t d, const std::vector<Named>& targets, const Named& tube) {
  for (std::size_t i = 0; i < targets.size(); ++i) {
    for (std::size_t j = i + 1; j < targets.size(); ++j) Consider(r.targets[d], targets[i], targets[j]);
    Consider(r.targetToTube[d], targets[i], tube);
    for (Vision v : kVisions) {
      const float l = Lightness(Simulate(v, targets[i].color));
      if (l < r.darkestTarget.lightness) r.darkestTarget = {l, targets[i].name, v};
    }
  }
}

// Every mix the ball can have on one difficulty against every target it is not.
void CheckBallsAgainstTargets(PaletteReport& r, const Catalogue& c, std::size_t d, const std::vector<Named>& targets) {
  // Targets are matched by code, not by colour, so a ball that merely looks like another target is
  // still measured against it.
  for (int code : ReachableMixes(c, static_cast<int>(d))) {
    const Named ball{c.colors[static_cast<std::size_t>(code)].name, c.colors[static_cast<std::size_t>(code)].color};
    for (const std::string& name : c.palettes[d])
      if (Catalogue::RecipeCode(name) != code)
        for (const Named& t : targets)
          if (t.name == name) Consider(r.ballToTarget[d], ball, t);
  }
}

}  // namespace

PaletteReport CheckPalette(const Catalogue& c) {
  PaletteReport r;
  // Codes 1, 3 and 9 are single units of each primary.
  const Named primaries[3] = {{c.colors[1].name, c.colors[1].color},
                              {c.colors[3].name, c.colors[3].color},
                              {c.colors[9].name, c.colors[9].color}};
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j) Consider(r.primaries, primaries[i], primaries[j]);
  const Named tube{"the tube", c.tubeColor};
  for (std::size_t d = 0; d < 3; ++d) {
    const std::vector<Named> targets = Targets(c, d);
    CheckTargets(r, d, targets, tube);
    CheckBallsAgainstTargets(r, c, d, targets);
  }
  return r;
}

std::string PaletteWarning(const PaletteReport& r, const std::string& file) {
  static const char* const kDifficulty[3] = {"easy", "medium", "hard"};
  auto line = [&](const ClosestPair& p, const std::string& what, const std::string& second, float limit) {
    return file + ": " + what + " \"" + p.a + "\" and " + second + "\"" + p.b + "\" are too close with " +
           VisionName(p.vision) + " (CIEDE2000 " + Figure(p.difference) + ", at least " + Figure(limit) +
           " wanted); the symbols still tell them apart";
  };
  // The order of these tests is the priority: the first group below its limit is reported, even if
  // a later one is worse. An empty group keeps its huge starting value and fails Found.
  if (r.primaries.Found() && r.primaries.difference < kPrimaryLimit)
    return line(r.primaries, "the primaries", "", kPrimaryLimit);
  for (std::size_t d = 0; d < 3; ++d)
    if (r.targets[d].Found() && r.targets[d].difference < kTargetLimit)
      return line(r.targets[d], std::string("the ") + kDifficulty[d] + " targets", "", kTargetLimit);
  for (std::size_t d = 0; d < 3; ++d)
    if (r.ballToTarget[d].Found() && r.ballToTarget[d].difference < kBallTargetLimit)
      return line(r.ballToTarget[d], std::string("on ") + kDifficulty[d] + ", a ball of", "the target ",
                  kBallTargetLimit);
  const Darkest& dark = r.darkestTarget;
  if (dark.Found() && dark.lightness < kTargetLightness)
    return file + ": the target \"" + dark.name + "\" is too dark with " + VisionName(dark.vision) + " (lightness " +
           Figure(dark.lightness) + ", at least " + Figure(kTargetLightness) +
           " wanted); a floor painted with it looks like a hole";
  return "";
}

}  // namespace scenes
