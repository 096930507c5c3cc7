#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>

namespace platform {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Quat = glm::quat;

// A colour of four single-precision components in 0..1.
struct Color {
  float r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Color&, const Color&) = default;  // exact; use ColorEquals for game rules
};

// Colours count as equal when the sum of their squared component differences
// is below the single-precision square of 0.00001.
inline bool ColorEquals(const Color& x, const Color& y) {
  const float dr = x.r - y.r, dg = x.g - y.g, db = x.b - y.b, da = x.a - y.a;
  return dr * dr + dg * dg + db * db + da * da < 9.9999994e-11f;
}

inline constexpr Color kWhite{1, 1, 1, 1};
inline constexpr Color kBlack{0, 0, 0, 1};

// Euler angles are in degrees and applied z first, then x, then y.
Quat EulerToQuat(Vec3 degrees);
// Reads a rotation's Euler angles, each in [0, 360).
Vec3 QuatToEuler(const Quat& q);
// QuatToEuler(q).z alone, to the bit: the roll, for code that reads only
// that (one arc tangent of the three).
float EulerZ(const Quat& q);
// Rotation by `degrees` about `axis` (need not be normalised).
Quat AngleAxis(float degrees, Vec3 axis);
// Normalised linear interpolation along the shorter arc; s is clamped to [0, 1].
Quat Nlerp(const Quat& p, const Quat& q, float s);
// sin and cos of an angle in degrees, and atan2 in degrees in [-180, 180]:
// the same bits in every build (the C library's differ between builds in the
// last bit). Everything that decides a run uses these.
void SinCosDegrees(double degrees, double& s, double& c);
double Atan2Degrees(double y, double x);
// An angle reduced into [0, 360).
float WrapDegrees(float degrees);

inline constexpr Vec3 kRight{1, 0, 0};
inline constexpr Vec3 kUp{0, 1, 0};
inline constexpr Vec3 kForward{0, 0, 1};

}  // namespace platform
