#include "platform/Math.h"

#include <cmath>

namespace platform {

// The rotations that decide a run are built and read with these, not with
// the C library's sin, cos, atan2 and asin: each C library rounds those its
// own way in the last bit, and the browser build's is not the native one's.
// Only +, -, *, / and sqrt, whose results IEEE 754 fixes to the bit, in a
// fixed order (the build forbids contraction into fused multiply-adds), so
// every build gets the same bits from the same argument.
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadiansPerDegree = kPi / 180.0;
constexpr double kDegreesPerRadian = 180.0 / kPi;

// sin and cos of t in radians, |t| <= pi/4, by their Taylor series: the first
// term left out is below 2^-60 of the result there.
double SinSeries(double t) {
  const double z = t * t;
  double p = 1.0 / 355687428096000.0;  // 1/17!
  p = p * z - 1.0 / 1307674368000.0;
  p = p * z + 1.0 / 6227020800.0;
  p = p * z - 1.0 / 39916800.0;
  p = p * z + 1.0 / 362880.0;
  p = p * z - 1.0 / 5040.0;
  p = p * z + 1.0 / 120.0;
  p = p * z - 1.0 / 6.0;
  return t + t * z * p;
}

double CosSeries(double t) {
  const double z = t * t;
  double p = -1.0 / 6402373705728000.0;  // -1/18!
  p = p * z + 1.0 / 20922789888000.0;
  p = p * z - 1.0 / 87178291200.0;
  p = p * z + 1.0 / 479001600.0;
  p = p * z - 1.0 / 3628800.0;
  p = p * z + 1.0 / 40320.0;
  p = p * z - 1.0 / 720.0;
  p = p * z + 1.0 / 24.0;
  return 1.0 - 0.5 * z + z * z * p;
}

// atan of |x| <= tan(pi/16) ~ 0.199 by its series (the first term left out is
// below 2^-60 of the result).
double AtanSeries(double x) {
  const double z = x * x;
  double p = -1.0 / 23.0;
  for (int k = 21; k >= 3; k -= 2) p = p * z + ((k / 2) % 2 ? -1.0 : 1.0) / k;
  return x + x * z * p;
}

// atan of 0 <= x <= 1 in degrees: two halvings of the angle,
// atan(x) = 2 atan(x / (1 + sqrt(1 + x^2))), bring x under tan(pi/16).
double AtanDegreesUnit(double x) {
  for (int i = 0; i < 2; ++i) x = x / (1.0 + std::sqrt(1.0 + x * x));
  return 4.0 * AtanSeries(x) * kDegreesPerRadian;
}

}  // namespace

void SinCosDegrees(double degrees, double& s, double& c) {
  // Reduced in degrees, where it is exact: each step below is a subtraction
  // of operands within a factor of two of each other.
  const bool negative = std::signbit(degrees);
  double a = std::fmod(std::fabs(degrees), 360.0);
  const int quadrant = static_cast<int>((a + 45.0) / 90.0);
  a -= 90.0 * quadrant;
  const double t = a * kRadiansPerDegree;
  const double sr = SinSeries(t), cr = CosSeries(t);
  switch (quadrant & 3) {
    case 0: s = sr, c = cr; break;
    case 1: s = cr, c = -sr; break;
    case 2: s = -sr, c = -cr; break;
    default: s = -cr, c = sr; break;
  }
  if (negative) s = -s;
}

double Atan2Degrees(double y, double x) {
  const double ax = std::fabs(x), ay = std::fabs(y);
  double a = 0;
  if (ay <= ax && ax > 0) {
    a = AtanDegreesUnit(ay / ax);
  } else if (ay > ax) {
    a = 90.0 - AtanDegreesUnit(ax / ay);
  }
  if (std::signbit(x)) a = 180.0 - a;
  return std::signbit(y) ? -a : a;
}

Quat AngleAxis(float degrees, Vec3 axis) {
  // Half angles in double, reduced exactly: 90, 180 and 270 degree turns
  // come out exact.
  double sd = 0, cd = 1;
  SinCosDegrees(static_cast<double>(degrees) * 0.5, sd, cd);
  const Vec3 n = glm::normalize(axis);
  const float s = static_cast<float>(sd);
  return Quat(static_cast<float>(cd), n.x * s, n.y * s, n.z * s);
}

Quat EulerToQuat(Vec3 d) { return AngleAxis(d.y, kUp) * AngleAxis(d.x, kRight) * AngleAxis(d.z, kForward); }

float EulerZ(const Quat& qf) {
  // The terms of QuatToEuler that its z reads, written the same way.
  const double w = qf.w, x = qf.x, y = qf.y, z = qf.z;
  const double n = w * w + x * x + y * y + z * z;
  const double s = n > 0 ? 2.0 / n : 0.0;
  const double m10 = s * (x * y + w * z);
  const double m11 = 1 - s * (x * x + z * z);
  const double m12 = s * (y * z - w * x);
  const double sx = -m12;
  const double ez = sx >= 0.9999999 || sx <= -0.9999999 ? 0 : Atan2Degrees(m10, m11);
  return WrapDegrees(static_cast<float>(ez));
}

float WrapDegrees(float degrees) {
  float v = std::fmod(degrees, 360.0f);
  if (v < 0) v += 360.0f;
  if (v >= 360.0f) v -= 360.0f;  // -1e-6 + 360 rounds to 360 in single precision
  return v;
}

Vec3 QuatToEuler(const Quat& qf) {
  // Decomposes R = Ry * Rx * Rz in double precision.
  const double w = qf.w, x = qf.x, y = qf.y, z = qf.z;
  const double n = w * w + x * x + y * y + z * z;
  const double s = n > 0 ? 2.0 / n : 0.0;
  const double m00 = 1 - s * (y * y + z * z);
  const double m02 = s * (x * z + w * y);
  const double m10 = s * (x * y + w * z);
  const double m11 = 1 - s * (x * x + z * z);
  const double m12 = s * (y * z - w * x);
  const double m20 = s * (x * z - w * y);
  const double m22 = 1 - s * (x * x + y * y);
  double ex, ey, ez;
  const double sx = -m12;
  if (sx >= 0.9999999) {
    ex = 90;
    ey = Atan2Degrees(-m20, m00);
    ez = 0;
  } else if (sx <= -0.9999999) {
    ex = -90;
    ey = Atan2Degrees(-m20, m00);
    ez = 0;
  } else {
    ex = Atan2Degrees(sx, std::sqrt((1.0 - sx) * (1.0 + sx)));  // asin
    ey = Atan2Degrees(m02, m22);
    ez = Atan2Degrees(m10, m11);
  }
  return {WrapDegrees(static_cast<float>(ex)), WrapDegrees(static_cast<float>(ey)),
          WrapDegrees(static_cast<float>(ez))};
}

Quat Nlerp(const Quat& p, const Quat& qIn, float s) {
  if (s <= 0) return p;
  if (s >= 1) return qIn;
  Quat q = qIn;
  if (glm::dot(p, q) < 0) q = -q;
  const Quat r(p.w + (q.w - p.w) * s, p.x + (q.x - p.x) * s, p.y + (q.y - p.y) * s, p.z + (q.z - p.z) * s);
  return glm::normalize(r);
}

}  // namespace platform
