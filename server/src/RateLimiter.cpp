/*
 * Reduces a client address to the group it is counted by, and keeps token buckets by hashed
 * address. Take hashes to one set, locks the stripe covering it, finds or replaces an entry,
 * refills it for the time passed and spends one token. The limit and rate are atomics, so SetLimit
 * takes no set lock.
 */
#include "RateLimiter.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace scores {

namespace {

uint64_t Mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

}  // namespace

std::string AddressGroup(std::string_view address) {
  // Text without a colon is IPv4 or a name; the length test leaves room in `text` for the
  // terminating zero inet_pton needs.
  if (address.find(':') == std::string_view::npos || address.size() >= INET6_ADDRSTRLEN) return std::string(address);
  char text[INET6_ADDRSTRLEN] = {};
  address.copy(text, address.size());
  unsigned char bytes[16];
  if (inet_pton(AF_INET6, text, bytes) != 1) return std::string(address);
  static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::equal(kMapped, kMapped + 12, bytes)) {
    inet_ntop(AF_INET, bytes + 12, text, sizeof text);
    return text;
  }
  // Clearing the low 64 bits turns 2001:db8:1:2:3:4:5:6 into 2001:db8:1:2::/64.
  std::fill(bytes + 8, bytes + 16, 0);
  inet_ntop(AF_INET6, bytes, text, sizeof text);
  return std::string(text) + "/64";
}

RateLimiter::RateLimiter(int limit, std::chrono::seconds period, size_t entries)
    : limit_(limit), perSecond_(limit / double(std::max<int64_t>(1, period.count()))) {
  std::random_device random;
  // Keyed, so that nobody can pick addresses that crowd one set.
  seed_ = (uint64_t(random()) << 32) ^ random();
  sets_ = std::max<size_t>(1, (entries + kWays - 1) / kWays);
  locks_ = std::min<size_t>(sets_, 64);
  table_ = std::make_unique<Set[]>(sets_);
  lockTable_ = std::make_unique<Lock[]>(locks_);
}

void RateLimiter::SetLimit(int limit, std::chrono::seconds period) {
  perSecond_ = limit / double(std::max<int64_t>(1, period.count()));
  limit_ = limit;
}

uint64_t RateLimiter::Hash(std::string_view address) const {
  uint64_t h = seed_;
  for (unsigned char c : address) h = Mix(h ^ c);
  return Mix(h ^ address.size()) | 1;  // never 0, the mark of a free entry
}

int RateLimiter::Take(std::string_view address, Clock::time_point now) {
  const int limit = limit_.load(std::memory_order_relaxed);
  if (limit <= 0) return 0;
  const double perSecond = perSecond_.load(std::memory_order_relaxed);
  const uint64_t key = Hash(address);
  // Bit 0 of the key is forced to 1, so it is shifted out; left in, an even number of sets would
  // use only the odd ones.
  const size_t index = (key >> 1) % sets_;
  const int64_t ticks = now.time_since_epoch().count();
  std::lock_guard lock(lockTable_[index % locks_].mutex);
  Set& set = table_[index];
  Entry* entry = nullptr;
  Entry* victim = &set.ways[0];  // a free entry, else the least recently used
  for (Entry& way : set.ways) {
    if (way.key == key) {
      entry = &way;
      break;
    }
    // A free way stays the victim, but the loop goes on because the key may sit in a later way.
    if (victim->key == 0) continue;
    // The set's clock wraps after 4 billion uses; the distance still orders.
    if (way.key == 0 || set.clock - way.used > set.clock - victim->used) victim = &way;
  }
  if (!entry) {
    entry = victim;
    *entry = Entry{key, double(limit), ticks, 0};
  }
  entry->used = ++set.clock;
  // `now` is taken before the lock, so another thread may have stored a later time; that counts as
  // no time passed.
  double elapsed = std::max<double>(0.0, std::chrono::duration<double>(Clock::duration(ticks - entry->at)).count());
  double tokens = std::min<double>(limit, entry->tokens + elapsed * perSecond);
  entry->at = ticks;
  if (tokens >= 1.0) {
    entry->tokens = tokens - 1.0;
    return 0;
  }
  entry->tokens = tokens;
  // At 30 per 60 seconds the rate is 0.5; with 0.25 tokens left, 0.75 / 0.5 = 1.5 is rounded up to
  // 2 seconds.
  return std::max(1, static_cast<int>(std::ceil((1.0 - tokens) / perSecond)));
}

}  // namespace scores
