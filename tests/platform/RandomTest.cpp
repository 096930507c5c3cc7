#include "platform/Random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

using platform::Random;

namespace {

constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

// Golden values, computed once. A change here breaks every recorded replay and
// trace, so they must only ever change on purpose.
TEST(RandomTest, SequenceForASeedIsFixed) {
  Random random(42);
  const std::array<std::uint64_t, 4> raw = {0x15780b2e0c2ec716ull, 0x6104d9866d113a7eull, 0xae17533239e499a1ull,
                                            0xecb8ad4703b360a1ull};
  for (std::uint64_t expected : raw) {
    EXPECT_EQ(random.Next(), expected);
  }

  random.Seed(42);
  const std::vector<std::int32_t> tiles = {1, 5, 9, 12, 13, 10, 10, 11, 10, 8, 9, 4, 11, 4, 9, 12};
  std::vector<std::int32_t> drawn;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    drawn.push_back(random.Range(0, 14));
  }
  EXPECT_EQ(drawn, tiles);

  random.Seed(2024);
  const std::vector<std::int32_t> signedRange = {-888415, 564207, -855891, -680569, 547300, -510256, -211329, -485986};
  drawn.clear();
  for (std::size_t i = 0; i < signedRange.size(); ++i) {
    drawn.push_back(random.Range(-1000000, 1000000));
  }
  EXPECT_EQ(drawn, signedRange);

  random.Seed(7);
  const std::vector<std::int32_t> widest = {861469430, -950256235, 1458688840, 2066298994, 2108228843, 1601051874};
  drawn.clear();
  for (std::size_t i = 0; i < widest.size(); ++i) {
    drawn.push_back(random.Range(kIntMin, kIntMax));
  }
  EXPECT_EQ(drawn, widest);
}

TEST(RandomTest, ReseedingRestartsTheSequence) {
  Random a(12345);
  Random b(99);
  std::vector<std::int32_t> first;
  for (int i = 0; i < 50; ++i) {
    first.push_back(a.Range(-7, 300));
  }
  b.Seed(12345);
  std::vector<std::int32_t> second;
  for (int i = 0; i < 50; ++i) {
    second.push_back(b.Range(-7, 300));
  }
  EXPECT_EQ(first, second);
}

TEST(RandomTest, EmptyRangesYieldTheLowerBoundWithoutDrawing) {
  Random random(5);
  Random untouched(5);
  const std::array<std::array<std::int32_t, 2>, 5> ranges = {
      {{3, 3}, {5, 3}, {0, 0}, {kIntMax, kIntMin}, {kIntMin, kIntMin}}};
  for (const auto& range : ranges) {
    EXPECT_EQ(random.Range(range[0], range[1]), range[0]) << range[0] << ", " << range[1];
  }
  EXPECT_EQ(random.Next(), untouched.Next());
}

TEST(RandomTest, DrawsStayInsideTheRange) {
  Random random(1);
  const std::array<std::array<std::int32_t, 2>, 5> ranges = {
      {{0, 1}, {-1, 0}, {kIntMin, kIntMin + 2}, {kIntMax - 1, kIntMax}, {kIntMin, kIntMax}}};
  for (const auto& range : ranges) {
    for (int i = 0; i < 1000; ++i) {
      const std::int32_t value = random.Range(range[0], range[1]);
      ASSERT_GE(value, range[0]);
      ASSERT_LT(value, range[1]);
    }
  }
}

// The track draws field templates from [0, 14): every bucket must come up
// equally often. A chi-square over the 14 buckets (13 degrees of freedom) stays
// below 34.5 with 99.9 percent probability for a uniform source.
TEST(RandomTest, FourteenBucketsAreUniform) {
  Random random(2718);
  constexpr int kBuckets = 14;
  constexpr int kDraws = 140000;
  std::array<int, kBuckets> counts{};
  for (int i = 0; i < kDraws; ++i) {
    ++counts[random.Range(0, kBuckets)];
  }
  const double expected = static_cast<double>(kDraws) / kBuckets;
  double chiSquare = 0;
  for (int count : counts) {
    chiSquare += (count - expected) * (count - expected) / expected;
  }
  EXPECT_LT(chiSquare, 34.5);
}

// A span of three quarters of 2^32 is where reducing a 32-bit draw modulo the
// span goes wrong worst: the lowest third of the range would come up half the
// time instead of a third.
TEST(RandomTest, LargeSpansAreNotBiased) {
  Random random(31337);
  const std::int32_t min = kIntMin;
  const std::int32_t max = static_cast<std::int32_t>(static_cast<std::int64_t>(kIntMin) + 3 * (std::int64_t{1} << 30));
  const std::int64_t lowThirdEnd = static_cast<std::int64_t>(min) + (std::int64_t{1} << 30);
  constexpr int kDraws = 60000;
  int low = 0;
  for (int i = 0; i < kDraws; ++i) {
    low += random.Range(min, max) < lowThirdEnd ? 1 : 0;
  }
  EXPECT_NEAR(static_cast<double>(low) / kDraws, 1.0 / 3.0, 0.01);
}

}  // namespace
