#include "platform/Math.h"

#include <gtest/gtest.h>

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
