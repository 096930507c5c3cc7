#include "platform/Math.h"

#include <cmath>

namespace platform {

bool ColorEquals(const Color& x, const Color& y) {
  const float dr = x.r - y.r, dg = x.g - y.g, db = x.b - y.b, da = x.a - y.a;
  return dr * dr + dg * dg + db * db + da * da < 9.9999994e-11f;
}

Quat AngleAxis(float degrees, Vec3 axis) {
  // Half angles in double so that 90, 180 and 270 degree turns come out as
  // close to exact as single precision allows.
  const double half = static_cast<double>(degrees) * (3.14159265358979323846 / 360.0);
  const Vec3 n = glm::normalize(axis);
  const float s = static_cast<float>(std::sin(half));
  return Quat(static_cast<float>(std::cos(half)), n.x * s, n.y * s, n.z * s);
}

Quat EulerToQuat(Vec3 d) { return AngleAxis(d.y, kUp) * AngleAxis(d.x, kRight) * AngleAxis(d.z, kForward); }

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
  constexpr double kDeg = 180.0 / 3.14159265358979323846;
  double ex, ey, ez;
  const double sx = -m12;
  if (sx >= 0.9999999) {
    ex = 90;
    ey = std::atan2(-m20, m00) * kDeg;
    ez = 0;
  } else if (sx <= -0.9999999) {
    ex = -90;
    ey = std::atan2(-m20, m00) * kDeg;
    ez = 0;
  } else {
    ex = std::asin(sx) * kDeg;
    ey = std::atan2(m02, m22) * kDeg;
    ez = std::atan2(m10, m11) * kDeg;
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
