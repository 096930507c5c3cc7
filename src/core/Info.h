#pragma once
#include "platform/Object.h"

#include <array>
#include <cstdint>
#include <string>

namespace game {

// State shared by both scenes, kept for the whole process: the chosen
// difficulty and control scheme, the best score of each difficulty, the ball
// model of the next run and the player's account name.
class Info {
 public:
  Info() = delete;

  static inline std::uint8_t control = 0;     // 0 screen zones, else swipes
  static inline std::uint8_t difficulty = 2;  // 0 easy, 1 medium, 2 hard
  static inline std::array<std::int32_t, 3> scoresBest{0, 0, 0};
  static inline platform::Ref<platform::GameObject> skin;  // template the next run clones
  static inline std::string username;

  static constexpr float speedBoost = 1.3f;
  // The single-precision product speedBoost * speedBoost (1.6899998), not 1.69.
  static constexpr float pointsBoost = speedBoost * speedBoost;

  // Best score of the current difficulty. A difficulty outside the table is
  // an error that aborts the calling operation.
  static std::int32_t ScoreBest();
  static std::int32_t ScoreBestAll();
};

}  // namespace game
