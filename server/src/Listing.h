#pragma once
// What both back ends read the same way to answer a list request: the
// account's own best beside the top held in memory. Only the database calls
// are theirs.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "Store.h"
#include "TopCache.h"

namespace scores {

// The account's best at one difficulty, its place, and the difficulty's top
// version, read in one snapshot.
struct Own {
  int32_t best;
  int64_t place, version;
};

inline void CheckDifficulty(int difficulty) {
  if (difficulty < 0 || difficulty >= TopCache::kDifficulties) throw StoreError("no such difficulty");
}

// One row of the "top" query into `list`: kind 0 is an entry, any other
// kind carries the version in the score column.
inline void AddTopRow(TopCache::List& list, int64_t kind, std::string name, int64_t score) {
  if (kind == 0) {
    list.top.push_back({std::move(name), static_cast<int32_t>(score)});
  } else {
    list.version = score;
  }
}

// The board beside `own`: its place and the first `top` entries of a list at
// least as new as its version (readTop() reads one in one snapshot).
template <class ReadTop>
Board BoardOf(TopCache& cache, const Own& own, int difficulty, int top, ReadTop&& readTop) {
  auto list = cache.Fresh(difficulty, own.version, readTop);
  Board board;
  board.place = own.place;
  const int n = std::clamp(top, 0, static_cast<int>(list->top.size()));
  board.top.assign(list->top.begin(), list->top.begin() + n);
  return board;
}

}  // namespace scores
