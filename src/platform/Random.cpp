#include "platform/Random.h"

namespace platform {

namespace {

std::uint64_t RotateLeft(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

std::uint64_t SplitMix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

}  // namespace

Random::Random(std::uint64_t seed) { Seed(seed); }

void Random::Seed(std::uint64_t seed) {
  // splitmix64 spreads any seed, 0 included, over the whole state, which
  // xoshiro needs to be non-zero.
  for (std::uint64_t& word : state) {
    word = SplitMix64(seed);
  }
}

std::uint64_t Random::Next() {
  const std::uint64_t result = RotateLeft(state[1] * 5, 7) * 9;
  const std::uint64_t t = state[1] << 17;
  state[2] ^= state[0];
  state[3] ^= state[1];
  state[1] ^= state[2];
  state[0] ^= state[3];
  state[2] ^= t;
  state[3] = RotateLeft(state[3], 45);
  return result;
}

std::int32_t Random::Range(std::int32_t min, std::int32_t max) {
  if (max <= min) {
    return min;
  }
  // The span of two int32 bounds always fits in 32 unsigned bits.
  const std::uint32_t span = static_cast<std::uint32_t>(static_cast<std::int64_t>(max) - min);
  // Lemire: the high half of draw * span is the result; draws whose low half
  // falls below 2^32 mod span would over-represent some results and are redrawn.
  std::uint64_t product = (Next() >> 32) * span;
  std::uint32_t low = static_cast<std::uint32_t>(product);
  if (low < span) {
    const std::uint32_t threshold = (0u - span) % span;
    while (low < threshold) {
      product = (Next() >> 32) * span;
      low = static_cast<std::uint32_t>(product);
    }
  }
  return static_cast<std::int32_t>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(product >> 32));
}

}  // namespace platform
