#include <sys/random.h>

#include <cerrno>
#include <future>

#include <unordered_map>

#include "Log.h"
#include "Names.h"
#include "Store.h"

namespace scores {

namespace {
// Waits on this thread for what `start` hands its `then`.
template <class T, class Start>
T Wait(Start&& start) {
  std::promise<T> promise;
  start([&promise](const Outcome<T>& outcome) {
    try {
      promise.set_value(outcome());
    } catch (...) {
      promise.set_exception(std::current_exception());
    }
  });
  return promise.get_future().get();
}
}  // namespace

Registration Store::Register(std::string_view name, std::string_view skeleton, int difficulty, int32_t score) {
  return Wait<Registration>([&](Then<Registration> then) { Register(name, skeleton, difficulty, score, {}, then); });
}

std::optional<Board> Store::List(int32_t id, int difficulty, int32_t score, int top) {
  return Wait<std::optional<Board>>([&](Then<std::optional<Board>> then) { List(id, difficulty, score, top, then); });
}

int32_t RandomId() {
  for (;;) {
    uint32_t value = 0;
    ssize_t got = getrandom(&value, sizeof value, 0);
    if (got != static_cast<ssize_t>(sizeof value)) {
      if (got < 0 && errno == EINTR) continue;
      throw StoreError("getrandom failed");
    }
    auto id = static_cast<int32_t>(value & 0x7FFFFFFFu);
    if (id != 0) return id;  // 0 is what the game sends when it has no account
  }
}

std::vector<SkeletonRow> SkeletonsOf(const std::vector<std::pair<int32_t, std::string>>& accounts) {
  std::vector<SkeletonRow> rows;
  rows.reserve(accounts.size());
  std::unordered_map<std::string, size_t> first;  // skeleton -> the oldest account's row
  for (const auto& [id, name] : accounts) {
    SkeletonRow row{id, NameSkeleton(name), 0};
    auto [at, fresh] = first.try_emplace(row.skeleton, rows.size());
    if (!fresh) {
      row.twin = id;
      // Names only: they are on the board anyway, ids are credentials.
      LogLine("warn", "name-look-alike-kept").Str("name", name).Str("like", accounts[at->second].second);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace scores
