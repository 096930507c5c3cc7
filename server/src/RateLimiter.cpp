#include "RateLimiter.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace scores {

namespace {
constexpr size_t kSweepAbove = 20000;  // addresses per shard before full buckets are dropped
}

double RateLimiter::Refilled(const Bucket& b, Clock::time_point now) const {
  double elapsed = std::chrono::duration<double>(now - b.at).count();
  return std::min<double>(limit_, b.tokens + std::max(0.0, elapsed) * perSecond_);
}

int RateLimiter::Take(const std::string& address, Clock::time_point now) {
  if (limit_ <= 0) return 0;
  Shard& shard = shards_[std::hash<std::string>{}(address) % shards_.size()];
  std::lock_guard lock(shard.mutex);
  if (shard.buckets.size() > kSweepAbove) {
    std::erase_if(shard.buckets, [&](const auto& item) { return Refilled(item.second, now) >= limit_; });
  }
  auto [it, fresh] = shard.buckets.try_emplace(address, Bucket{double(limit_), now});
  Bucket& b = it->second;
  b.tokens = Refilled(b, now);
  b.at = now;
  if (b.tokens >= 1.0) {
    b.tokens -= 1.0;
    return 0;
  }
  return std::max(1, static_cast<int>(std::ceil((1.0 - b.tokens) / perSecond_)));
}

}  // namespace scores
