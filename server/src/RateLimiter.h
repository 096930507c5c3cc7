#pragma once
// Per-address token buckets: each address may make `limit` requests per
// `period`, refilled smoothly, with bursts up to `limit`. Buckets that are full
// again are swept out, so memory follows the addresses seen recently.
#include <array>
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace scores {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  RateLimiter(int limit, std::chrono::seconds period) : limit_(limit), perSecond_(limit / double(period.count())) {}

  // Counts one request; 0 when it may go on, otherwise the whole seconds
  // until it would be allowed. A limit of 0 allows everything.
  int Take(const std::string& address, Clock::time_point now = Clock::now());

 private:
  struct Bucket {
    double tokens;
    Clock::time_point at;
  };
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::string, Bucket> buckets;
  };

  double Refilled(const Bucket& b, Clock::time_point now) const;

  int limit_;
  double perSecond_;
  std::array<Shard, 16> shards_;
};

}  // namespace scores
