/*
 * Reads the table of best scores kept per difficulty: one entry, bounds-checked, for the current
 * difficulty, or the largest of them all.
 */
#include "core/Info.h"

#include <algorithm>
#include <stdexcept>

namespace game {

static_assert(Info::pointsBoost == 1.6899998f);

std::int32_t Info::ScoreBest() {
  if (difficulty >= scoresBest.size())
    throw std::out_of_range("difficulty " + std::to_string(difficulty) + " has no best score");
  return scoresBest[difficulty];
}

std::int32_t Info::ScoreBestAll() {
  return scoresBest.empty() ? 0 : *std::max_element(scoresBest.begin(), scoresBest.end());
}

}  // namespace game
