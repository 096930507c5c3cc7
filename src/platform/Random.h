#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

// Seedable source of random integers that gives the same sequence for the same
// seed on every machine, compiler and standard library: the game's replays and
// traces depend on it, so nothing here goes through <random>'s distributions.
// xoshiro256** seeded through splitmix64; bounded draws by Lemire's
// multiply-and-reject, so they are unbiased. Draws never allocate.
class Random {
 public:
  explicit Random(std::uint64_t seed = 0);

  // Restarts the sequence: two generators given the same seed draw the same values.
  void Seed(std::uint64_t seed);

  // A uniform integer in [min, max). An empty range (max <= min) yields min
  // and consumes no draw.
  std::int32_t Range(std::int32_t min, std::int32_t max);

  // The next raw 64-bit output of the generator.
  std::uint64_t Next();

  // The whole state, so that a recorded run can draw again what it drew.
  std::array<std::uint64_t, 4> State() const { return {state[0], state[1], state[2], state[3]}; }
  void SetState(const std::array<std::uint64_t, 4>& s) {
    for (int i = 0; i < 4; ++i) state[i] = s[static_cast<std::size_t>(i)];
  }

 private:
  std::uint64_t state[4];
};

}  // namespace platform
