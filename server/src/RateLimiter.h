#pragma once
// Per-address token buckets of fixed size and cost: each address may make
// `limit` requests per `period`, refilled smoothly, with bursts up to
// `limit`. The buckets live in a table of a fixed number of entries, eight to
// a set (an address hashes, with a key drawn at start, to one set); an
// address not in its set takes the entry that was used least recently. So a
// request costs a look at eight entries whatever the number of addresses, and
// the memory is fixed. The price: while more addresses than the table holds
// are active at once, an address can lose its entry and come back with a
// full bucket; no address is ever refused for another's requests.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace scores {

// What limits and caps count a client by: an IPv4 address as it is, an IPv6
// address by its /64 (one subscriber's whole network: a host picks any
// address in it at will), an IPv4-mapped IPv6 address as its IPv4 address.
// Anything that is no address (a name) is returned as it is.
std::string AddressGroup(std::string_view address);

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kWays = 8;

  // `entries` is rounded up to a whole number of sets (at least one).
  RateLimiter(int limit, std::chrono::seconds period, size_t entries = 1 << 16);

  // Counts one request; 0 when it may go on, otherwise the whole seconds
  // until it would be allowed. A limit of 0 allows everything.
  int Take(std::string_view address, Clock::time_point now = Clock::now());

  // A new limit for every address from now on (buckets keep their tokens,
  // capped at the new limit).
  void SetLimit(int limit, std::chrono::seconds period);
  int Limit() const { return limit_.load(); }

  size_t Entries() const { return sets_ * kWays; }
  // The table's whole memory, fixed at construction.
  size_t MemoryBytes() const { return sizeof(*this) + sets_ * sizeof(Set) + locks_ * sizeof(Lock); }

 private:
  struct Entry {
    uint64_t key = 0;  // the address's hash; 0: free
    double tokens = 0;
    int64_t at = 0;     // steady-clock ticks of the last refill
    uint32_t used = 0;  // the set's clock at the last use
  };
  struct Set {
    Entry ways[kWays];
    uint32_t clock = 0;
  };
  struct alignas(64) Lock {
    std::mutex mutex;
  };

  uint64_t Hash(std::string_view address) const;

  std::atomic<int> limit_;
  std::atomic<double> perSecond_;
  uint64_t seed_;
  size_t sets_, locks_;
  std::unique_ptr<Set[]> table_;
  std::unique_ptr<Lock[]> lockTable_;
};

}  // namespace scores
