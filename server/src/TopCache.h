#pragma once
// The top of each difficulty's board, kept in memory so that a list request
// reads from the database only the player's own best and place.
//
// The database keeps a version per difficulty, raised in the same transaction
// as any best that may enter the top. A list request reads that version in
// the same snapshot as its place; the cached list is used when it is at least
// that new and read again otherwise. So a list is never older than the place
// beside it, in this process or any other on the same database.
//
// Whether a best may enter is judged against the cached list: bests only
// rise and accounts are never removed, so the lowest cached entry is at most
// the real lowest of the top, and a best that is lower cannot enter. A best
// equal to it raises the version too, since a tie is ordered by who reached
// the score first and concurrent writers may commit out of that order.
//
// A list is also read again once it is older than a refresh interval,
// whatever the version says: a service process of an older build, still
// running on the same database, changes the top without raising it.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Store.h"

namespace scores {

class TopCache {
 public:
  static constexpr int kSize = 100;  // the largest top a service may show
  static constexpr int kDifficulties = 3;

  using Clock = std::chrono::steady_clock;

  struct List {
    int64_t version = -1;
    std::vector<Entry> top;  // kSize entries, or all there are
    Clock::time_point read;  // when it was read
  };

  explicit TopCache(std::chrono::milliseconds refresh) : refresh_(refresh) {}

  // The cached list when it is `version` or newer, and younger than the
  // refresh interval.
  std::shared_ptr<const List> Get(int difficulty, int64_t version) {
    Slot& s = slots_.at(difficulty);
    std::lock_guard lock(s.mutex);
    if (s.list && s.list->version >= version && Clock::now() - s.list->read < refresh_) return s.list;
    return nullptr;
  }

  // The cached list of at least `version`, made with `load` (returning a
  // List read in one snapshot) when the cache is older. Threads that find
  // it old at once wait for one read instead of each making its own.
  template <class Load>
  std::shared_ptr<const List> Fresh(int difficulty, int64_t version, Load&& load) {
    if (auto list = Get(difficulty, version)) return list;
    Slot& s = slots_.at(difficulty);
    std::lock_guard reading(s.reload);
    if (auto list = Get(difficulty, version)) return list;
    auto read = Clock::now();
    List fresh = load();
    fresh.read = read;
    auto list = std::make_shared<const List>(std::move(fresh));
    std::lock_guard lock(s.mutex);
    if (!s.list || list->version >= s.list->version) s.list = list;
    return list;
  }

  // False only when a best of `score` cannot enter the top.
  bool MayEnter(int difficulty, int32_t score) {
    Slot& s = slots_.at(difficulty);
    std::lock_guard lock(s.mutex);
    if (!s.list || static_cast<int>(s.list->top.size()) < kSize) return true;
    return score >= s.list->top.back().score;
  }

 private:
  struct Slot {
    std::mutex mutex, reload;
    std::shared_ptr<const List> list;
  };
  std::chrono::milliseconds refresh_;
  std::array<Slot, kDifficulties> slots_;
};

}  // namespace scores
