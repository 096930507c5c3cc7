#include "platform/Math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace platform;

TEST(MathTest, RollsReadBackAsWritten) {
  for (float roll : {0.0f, 45.0f, 180.0f, 315.0f, 359.6f}) {
    const Vec3 e = QuatToEuler(EulerToQuat({0, 0, roll}));
    EXPECT_NEAR(e.z, roll, 1e-3f) << roll;
    EXPECT_NEAR(e.x, 0, 1e-3f);
    EXPECT_NEAR(e.y, 0, 1e-3f);
    EXPECT_GE(e.z, 0);
    EXPECT_LT(e.z, 360);
  }
}

TEST(MathTest, NegativeAndFullTurnsReadInRange) {
  EXPECT_NEAR(QuatToEuler(EulerToQuat({0, 0, -45})).z, 315, 1e-3f);
  const float full = QuatToEuler(EulerToQuat({0, 0, 360})).z;
  EXPECT_TRUE(full < 1e-3f || full > 360 - 1e-3f);
  EXPECT_LT(full, 360.0f);
}

TEST(MathTest, EulerAppliesZThenXThenY) {
  const Quat q = EulerToQuat({30, 40, 50});
  const Quat manual = AngleAxis(40, kUp) * AngleAxis(30, kRight) * AngleAxis(50, kForward);
  EXPECT_NEAR(glm::abs(glm::dot(q, manual)), 1.0f, 1e-6f);
  const Vec3 e = QuatToEuler(q);
  EXPECT_NEAR(e.x, 30, 1e-3f);
  EXPECT_NEAR(e.y, 40, 1e-3f);
  EXPECT_NEAR(e.z, 50, 1e-3f);
}

// The roll alone must be the roll QuatToEuler reads, to the bit: the
// autoplayer reads the tube's rolls with it, and a seeded run must not move.
TEST(MathTest, TheRollAloneIsQuatToEulersToTheBit) {
  std::vector<Quat> rotations{Quat(0, 0, 0, 0),          Quat(2, 0, 0, 0),           Quat(0.5f, 0.5f, -0.5f, 0.5f),
                              EulerToQuat({90, 10, 20}), EulerToQuat({-90, 10, 20}), EulerToQuat({89.99f, 0, 45})};
  for (int x = -180; x < 180; x += 23)
    for (int y = -180; y < 180; y += 31)
      for (int z = -400; z < 400; z += 7)
        rotations.push_back(EulerToQuat({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z) + 0.3f}));
  for (const Quat& q : rotations) {
    const float whole = QuatToEuler(q).z, alone = EulerZ(q);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(whole), std::bit_cast<std::uint32_t>(alone))
        << q.w << " " << q.x << " " << q.y << " " << q.z;
  }
}

TEST(MathTest, NlerpClampsItsArgument) {
  const Quat p = EulerToQuat({0, 0, 0}), q = EulerToQuat({0, 0, 90});
  EXPECT_EQ(Nlerp(p, q, -0.5f), p);
  EXPECT_EQ(Nlerp(p, q, 1.5f), q);
  EXPECT_NEAR(QuatToEuler(Nlerp(p, q, 0.5f)).z, 45, 1e-3f);
}

TEST(MathTest, ColoursEqualBelowTheSquaredTolerance) {
  const Color a{0.5f, 0.5f, 0.5f, 1};
  EXPECT_TRUE(ColorEquals(a, {0.5f + 0.000007f, 0.5f, 0.5f, 1}));  // 4.9e-11
  EXPECT_FALSE(ColorEquals(a, {0.5f + 0.00002f, 0.5f, 0.5f, 1}));  // 4e-10
  EXPECT_FALSE(ColorEquals(kBlack, {0, 0, 0, 0}));
}

// Our own sin, cos and atan2 stand in for the C library's in every build:
// they must be as good as it to a few units in the last place, keep its
// signs and quadrants, and be exact where a turn is a whole quarter.
TEST(MathTest, OwnTrigonometryAgreesWithTheLibrary) {
  constexpr double kRad = 3.14159265358979323846 / 180.0;
  double worstSinCos = 0, worstAtan = 0;
  for (int i = -200000; i <= 200000; ++i) {
    const double deg = i * 0.0017 + (i % 7) * 1e-9;
    double s = 0, c = 0;
    SinCosDegrees(deg, s, c);
    worstSinCos = std::max({worstSinCos, std::fabs(s - std::sin(deg * kRad)), std::fabs(c - std::cos(deg * kRad))});
    const double y = std::sin(i * 0.37), x = std::cos(i * 0.61) * (i % 3 ? 1 : 1e-3);
    worstAtan = std::max(worstAtan, std::fabs(Atan2Degrees(y, x) * kRad - std::atan2(y, x)));
  }
  // In radians: a few units in the last place of angles up to 2 pi.
  EXPECT_LT(worstSinCos, 1.5e-15);
  EXPECT_LT(worstAtan, 4e-15);
  struct Exact {
    double degrees, s, c;
  } exact[] = {{0, 0, 1}, {90, 1, 0}, {180, 0, -1}, {270, -1, 0}, {-90, -1, 0}, {360, 0, 1}, {450, 1, 0}};
  for (const Exact& e : exact) {
    double s = 2, c = 2;
    SinCosDegrees(e.degrees, s, c);
    EXPECT_EQ(s, e.s) << e.degrees;
    EXPECT_EQ(c, e.c) << e.degrees;
  }
  const Quat half = AngleAxis(180, kForward);
  EXPECT_EQ(half.w, 0.0f);
  EXPECT_EQ(half.z, 1.0f);
  // The quadrants and the signed zeros of atan2.
  EXPECT_DOUBLE_EQ(Atan2Degrees(1, 1), 45.0);
  EXPECT_EQ(Atan2Degrees(1, 0), 90.0);
  EXPECT_EQ(Atan2Degrees(0, -1), 180.0);
  EXPECT_DOUBLE_EQ(Atan2Degrees(-1, -1), -135.0);
  EXPECT_EQ(Atan2Degrees(-0.0, 1), 0.0);
  EXPECT_TRUE(std::signbit(Atan2Degrees(-0.0, 1)));
  EXPECT_EQ(Atan2Degrees(0, 0), 0.0);
}
